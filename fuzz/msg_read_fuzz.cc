// Fuzz target: any bytes as a stored message file, opened and read through every reading
// operation of the directory area. Besides the sanitizers' findings it aborts when the
// line reader stops making progress, so a reader that would hang is caught as well.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "files/posix_file_system.h"
#include "ftn/clock.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_dump.h"

namespace {

using namespace pellmor;

// Longest run of calls a text may take: far more than any file given here has bytes.
constexpr int kMaxCalls = 1 << 20;

// The directory of the message file, made once and removed when the fuzzer exits. Kept
// in static storage that no destructor touches, since the removal runs at exit.
const char* scratch_dir() {
  static char dir[64] = "";
  if (dir[0] == '\0') {
    std::snprintf(dir, sizeof dir, "%s/pellmor-fuzz-XXXXXX",
                  std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    if (::mkdtemp(dir) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
  }
  return dir;
}

void store(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void fail(const char* what) {
  std::fprintf(stderr, "msg_read_fuzz: %s\n", what);
  std::abort();
}

// Reads lines until the end of the text; every call must end the text or move on.
void read_all(MsgDirArea& area, std::uint16_t width, bool skip_control) {
  area.rewind_text();
  for (int calls = 0; calls < kMaxCalls; ++calls) {
    const std::int32_t before = area.get_text_pos();
    const Text line = skip_control ? area.get_text_line(width) : area.get_line(width);
    if (line.size() > std::max<std::uint16_t>(1, std::min<std::uint16_t>(width, 254))) {
      fail("a line wider than asked for");
    }
    if (area.at_end_of_text()) return;
    if (area.get_text_pos() <= before) fail("the line reader made no progress");
  }
  fail("the text never ends");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = scratch_dir();
  store(dir + "/1.msg", data, size);

  PosixFileSystem fs;
  const FixedClock clock(LocalTime{2024, 3, 7, 14, 5, 9});
  auto area = MsgDirArea::create(fs, clock);
  area->set_area_path(Text(dir));
  if (area->open_area() != 0) fail("the scratch directory is gone");
  area->set_default_zone(static_cast<std::uint16_t>(size));
  area->set_msg_number(1);
  area->open_message();
  if (area->status() != 0) fail("the message could not be opened");

  // Everything the header gives, through the program that shows it.
  std::ostringstream shown;
  dump_message(*area, 79, false, shown);
  dump_message(*area, 40, true, shown);
  if (area->get_from_name().size() > 35 || area->get_to_name().size() > 35 ||
      area->get_subject().size() > 71) {
    fail("a header field longer than its field");
  }
  if (area->get_date_text().size() != 8 || area->get_time_text().size() != 5) {
    fail("a date or time text of the wrong length");
  }
  area->get_cost();
  area->get_reply_to();
  area->get_next_reply();
  area->read_string_at(static_cast<std::uint16_t>(size), 0xFFFF);
  area->read_word_at(0xFFFF);

  for (const std::uint16_t width : {0, 1, 13, 79, 254, 0xFFFF}) {
    if (width < 2 && size > 4096) continue;  // slow on long texts; short ones show the same
    read_all(*area, width, false);
    read_all(*area, width, true);
  }

  area->rewind_text();
  for (int calls = 0; !area->at_end_of_text(); ++calls) {
    if (calls > kMaxCalls) fail("get_char never ends");
    area->get_char();
  }

  // Positions taken from the input, anywhere in the 32-bit range.
  std::int32_t positions[3] = {0, 190, -1};
  std::memcpy(positions, data, std::min(size, sizeof positions));
  for (const std::int32_t pos : positions) {
    area->rewind_text();
    area->set_text_pos(pos);
    area->skip_line_mark();
    area->get_char();
    area->rewind_text();
    area->set_text_pos(pos);
    for (int calls = 0; calls < 64 && !area->at_end_of_text(); ++calls) area->get_line(79);
  }

  // The search opens the message again; a number without a file is no message.
  area->find_first_to(area->get_to_name(), "");
  area->find_next_to();
  area->set_msg_number(2);
  area->open_message();
  if (area->status() != 200) fail("a message without a file was opened");
  area->get_line(79);
  return 0;
}
