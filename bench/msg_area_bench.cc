// Opening an area on a directory of 100, 3,000 and 32,000 message files and committing
// one message: the directory is read whole for the numbering, so this is the cost one
// message pays when an area is opened on its own (without a cache of the directory).
// The message stored in each round is deleted again, so every round sees the same
// directory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/message_dirs.h"
#include "files/posix_file_system.h"
#include "ftn/clock.h"
#include "msgarea/msg_dir_area.h"

namespace {

using pellmor::Text;

// Message numbers end at 31999, and the commit needs one free: a directory of more files
// than that holds some numbers twice, as N.msg and N.MSG.
constexpr int kHighestListed = 31998;

int highest_in(int files) { return std::min(files, kHighestListed); }

// A directory of `files` message files, made once per size.
const std::string& directory_with(int files) {
  const std::string& dir = pellmor::bench::directory_of_messages(highest_in(files));
  static bool doubled = false;
  if (files > kHighestListed && !doubled) {
    for (int n = 1; n <= files - kHighestListed; ++n) {
      std::ofstream(dir + "/" + std::to_string(n) + ".MSG");
    }
    doubled = true;
  }
  return dir;
}

void BM_OpenAreaAndCommitOneMessage(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string& dir = directory_with(files);
  pellmor::PosixFileSystem fs;
  const pellmor::FixedClock clock(pellmor::LocalTime{2026, 12, 16, 12, 0, 0});
  for (auto _ : state) {
    auto area = pellmor::MsgDirArea::create(fs, clock);
    area->set_area_path(Text(dir));
    if (area->open_area() != 0) {
      state.SkipWithError("open_area failed");
      return;
    }
    area->set_mail_kind(pellmor::MsgDirArea::kNetmail);
    area->begin_message();
    area->set_from_name("Sender One");
    area->set_to_name("Recipient Two");
    area->set_orig_address({2, 5020, 1, 0});
    area->set_dest_address({2, 5020, 7, 3});
    area->set_subject("Bench");
    area->set_date_text("12-16-26");
    area->set_time_text("12:00:00");
    area->set_local(true);
    for (int line = 0; line < 12; ++line) area->put_line("A line of the announcement text.");
    if (area->commit_message() != 0 || area->get_msg_number() != highest_in(files) + 1) {
      state.SkipWithError("commit failed");
      return;
    }
    area.reset();
    state.PauseTiming();
    std::filesystem::remove(dir + "/" + std::to_string(highest_in(files) + 1) + ".msg");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenAreaAndCommitOneMessage)
    ->Arg(100)
    ->Arg(3000)
    ->Arg(32000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
