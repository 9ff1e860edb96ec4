// file_exists of a message name must cost a bounded number of system calls whatever the
// directory holds: the medians for 100 and 32,000 files should be close. A long name (one
// with many letters) is looked up by listing the directory, for contrast.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/message_dirs.h"
#include "files/fake_file_system.h"
#include "files/file_utils.h"
#include "files/posix_file_system.h"

namespace {

using pellmor::FakeFileSystem;
using pellmor::FsOp;

using pellmor::bench::directory_of_messages;

void run(benchmark::State& state, const std::string& name, bool expected) {
  pellmor::PosixFileSystem fs;
  if (pellmor::file_exists(fs, name) != expected) {
    state.SkipWithError("unexpected result");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pellmor::file_exists(fs, name));
  FakeFileSystem counted;
  pellmor::file_exists(counted, name);
  state.counters["stats"] = counted.calls(FsOp::stat);
  state.counters["listings"] = counted.calls(FsOp::list_dir);
}

// Stored as N.msg, asked as N.MSG: found among the letter-case variants.
void BM_FileExistsMessageName(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  run(state, directory_of_messages(files) + "/" + std::to_string(files / 2) + ".MSG", true);
}

// A number that is not there: every variant is tried.
void BM_FileExistsMissingMessageName(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  run(state, directory_of_messages(files) + "/" + std::to_string(files + 1) + ".MSG", false);
}

// Too many letters for the variants: the directory is listed.
void BM_FileExistsLongName(benchmark::State& state) {
  run(state, directory_of_messages(static_cast<int>(state.range(0))) + "/LastRead", false);
}

BENCHMARK(BM_FileExistsMessageName)->Arg(100)->Arg(32000)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_FileExistsMissingMessageName)
    ->Arg(100)
    ->Arg(32000)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK(BM_FileExistsLongName)->Arg(100)->Arg(32000)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
