// One netmail message of 600 bytes written through BufferedFile the way the message area
// writes it: 190 zero bytes for the header, the header fields at their offsets, 12 text
// lines, the closing byte 0 and the two date stamps, then the close. Reports the time per
// message and the system calls per message (counted through FakeFileSystem).
//
// The argument is how many messages the directory already holds. The file is named by
// temp_file_name, as the message area names it; opening it tests the name for existence
// without regard to letter case, which must not list the directory.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>

#include "bench/message_dirs.h"
#include "files/buffered_file.h"
#include "files/fake_file_system.h"
#include "files/file_utils.h"
#include "files/posix_file_system.h"

namespace {

using pellmor::BufferedFile;

struct Field {
  std::int32_t offset;
  std::string bytes;
};

// Header fields in the order the message area sets them.
const std::array<Field, 10> kFields = {{
    {0, std::string("Pellmor Sysop") + '\0'},
    {36, std::string("Ivan Petrov") + '\0'},
    {72, std::string("Announcement of the new nodelist segment") + '\0'},
    {144, std::string("16 Dec 26  12:34:56") + '\0'},
    {166, std::string("\x0c\x00", 2)},
    {168, std::string("\x01\x00", 2)},
    {172, std::string("\x88\x13", 2)},
    {174, std::string("\x89\x13", 2)},
    {170, std::string("\x00\x00", 2)},
    {186, std::string("\x01\x01", 2)},
}};

// 12 lines of 34 bytes with their CR: 190 + 408 + 1 + the dates make about 600 bytes.
std::string text_line(int i) {
  std::string line = "Line " + std::to_string(i) + " of the announcement text.";
  line.resize(33, '.');
  return line + '\r';
}

bool write_message(BufferedFile& file, const std::string& name) {
  bool ok = file.open_file(name, pellmor::open_read_write_shared);
  const std::string zeros(190, '\0');
  ok = ok && file.seek_to(0) && file.write_block(zeros.data(), 190);
  for (const Field& f : kFields) {
    ok = ok && file.seek_to(f.offset) &&
         file.write_block(f.bytes.data(), static_cast<std::uint16_t>(f.bytes.size()));
  }
  std::int32_t end = 190;
  for (int i = 1; i <= 12; ++i) {
    const std::string line = text_line(i);
    ok = ok && file.seek_to(end) &&
         file.write_block(line.data(), static_cast<std::uint16_t>(line.size()));
    end += static_cast<std::int32_t>(line.size());
  }
  const char terminator = 0;
  const std::array<char, 8> dates = {'\x1c', '\x66', '\x90', '\x59',
                                     '\x1c', '\x66', '\x90', '\x59'};
  ok = ok && file.seek_to(end) && file.write_block(&terminator, 1);
  ok = ok && file.seek_to(176) && file.write_block(dates.data(), 8);
  ok = file.close_file() && ok && !file.write_lost();
  return ok;
}

void BM_WriteMessage(benchmark::State& state) {
  const std::string& dir = pellmor::bench::directory_of_messages(static_cast<int>(state.range(0)));
  pellmor::PosixFileSystem fs;
  const std::string name = pellmor::temp_file_name(fs, dir);
  if (name.empty()) {
    state.SkipWithError("no temporary name");
    return;
  }
  BufferedFile file(fs, 4000);
  for (auto _ : state) {
    if (!write_message(file, name)) {
      state.SkipWithError("write failed");
      break;
    }
    pellmor::delete_file(fs, name);  // keeps the directory as it was
  }

  // One more message, counted call by call (the delete is not counted).
  pellmor::FakeFileSystem counted;
  BufferedFile counted_file(counted, 4000);
  write_message(counted_file, name);
  state.counters["calls"] = counted.total_calls();
  for (std::size_t i = 0; i < pellmor::fs_op_count; ++i) {
    const auto op = static_cast<pellmor::FsOp>(i);
    if (counted.calls(op) > 0) state.counters[pellmor::fs_op_name(op)] = counted.calls(op);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(name));
  pellmor::delete_file(fs, name);
}

BENCHMARK(BM_WriteMessage)->Arg(0)->Arg(100)->Arg(32000)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
