// Fuzz target: any bytes as a stored message file, opened and read through every reading
// operation of the directory area, and shown by msgdump, all in the file system in
// memory. Besides the sanitizers' findings it aborts when the line reader stops making
// progress, so a reader that would hang is caught as well.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "files/memory_file_system.h"
#include "ftn/clock.h"
#include "fuzz/fuzz_check.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_dump.h"

namespace {

using namespace pellmor;
using fuzz::check;

// Longest run of calls a text may take: far more than any file given here has bytes.
constexpr int kMaxCalls = 1 << 20;

// Reads lines until the end of the text; every call must end the text or move on.
void read_all(MsgDirArea& area, std::uint16_t width, bool skip_control) {
  area.rewind_text();
  for (int calls = 0; calls < kMaxCalls; ++calls) {
    const std::int32_t before = area.get_text_pos();
    const Text line = skip_control ? area.get_text_line(width) : area.get_line(width);
    check(line.size() <= std::max<std::uint16_t>(1, std::min<std::uint16_t>(width, 254)),
          "a line wider than asked for");
    if (area.at_end_of_text()) return;
    check(area.get_text_pos() > before, "the line reader made no progress");
  }
  check(false, "the text never ends");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFileSystem fs;
  check(fs.put_file("/netmail/1.msg", std::string_view(reinterpret_cast<const char*>(data), size)),
        "the message not stored");
  const FixedClock clock(LocalTime{2024, 3, 7, 14, 5, 9});
  auto area = MsgDirArea::create(fs, clock);
  area->set_area_path(Text("/netmail"));
  check(area->open_area() == 0, "the directory is gone");
  area->set_default_zone(static_cast<std::uint16_t>(size));
  area->set_msg_number(1);
  area->open_message();
  check(area->status() == 0, "the message could not be opened");

  check(area->get_from_name().size() <= 35 && area->get_to_name().size() <= 35 &&
            area->get_subject().size() <= 71,
        "a header field longer than its field");
  check(area->get_date_text().size() == 8 && area->get_time_text().size() == 5,
        "a date or time text of the wrong length");
  area->get_cost();
  area->get_reply_to();
  area->get_next_reply();
  area->read_string_at(static_cast<std::uint16_t>(size), 0xFFFF);
  area->read_word_at(0xFFFF);

  // A width the input chooses (0 and widths past 254 included), with and without the
  // control lines.
  const auto width =
      static_cast<std::uint16_t>(size < 2 ? 0 : (data[size - 1] * 7 + data[size - 2]) % 300);
  read_all(*area, width, false);
  read_all(*area, width, true);

  area->rewind_text();
  for (int calls = 0; !area->at_end_of_text(); ++calls) {
    check(calls <= kMaxCalls, "get_char never ends");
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

  // The search opens the message again and finds it; a received message it passes over
  // by walking every number up to 31999, which costs more than all the reading and does
  // not depend on the input. A number without a file is no message.
  if (!area->is_received()) {
    area->find_first_to(area->get_to_name(), "");
    check(area->find_found() && area->get_msg_number() == 1, "the search lost its message");
  }
  area->set_msg_number(2);
  area->open_message();
  check(area->status() == 200, "a message without a file was opened");
  area->get_line(79);

  // Everything the header and the text give, through the program that shows it, with the
  // control lines when the input's size is odd.
  std::ostringstream out, err;
  std::vector<std::string> args = {"-w", std::to_string(std::max<std::uint16_t>(width, 1)),
                                   "/netmail"};
  if (size % 2 == 1) args.insert(args.begin(), "-a");
  const int status = run_msgdump(args, fs, out, err);
  check(status == 0 || (status == 1 && size < 190), "msgdump failed on a readable message");
  area.reset();
  check(fs.open_handles() == 0, "a file left open");
  return 0;
}
