// Fuzz target: any bytes as a stored message file, opened and read through every reading
// operation of the directory area, and shown by msgdump, all in the file system in
// memory. Besides the sanitizers' findings it aborts when the line reader stops making
// progress, so a reader that would hang is caught as well. Then the same bytes make a
// message that the area writes and reads back: every header field, both addresses and
// the text must come back as they were given.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/memory_file_system.h"
#include "ftn/clock.h"
#include "fuzz/fuzz_check.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_dump.h"
#include "msgarea/msg_header.h"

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

// The input's bytes one by one, then zeros.
class Bytes {
 public:
  explicit Bytes(std::string_view input) : input_(input) {}
  std::uint8_t next() {
    return pos_ < input_.size() ? static_cast<std::uint8_t>(input_[pos_++]) : 0;
  }
  std::uint16_t word() { return static_cast<std::uint16_t>(next() | next() << 8); }
  // Up to `longest` bytes, as many as the next byte tells.
  std::string text(std::size_t longest) {
    std::string result(next() % (longest + 1), '\0');
    for (char& c : result) c = static_cast<char>(next());
    return result;
  }
  std::string_view rest() const { return input_.substr(std::min(pos_, input_.size())); }

 private:
  std::string_view input_;
  std::size_t pos_ = 0;
};

// What a header field of `size` bytes keeps of `text`: what fits before the final 0, up to
// the first 0.
std::string field_of(const std::string& text, std::size_t size) {
  const std::string kept = text.substr(0, size);
  return kept.substr(0, kept.find('\0'));
}

bool same_address(const NetAddress& a, const NetAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

std::string two_digits(unsigned value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// True when `text` holds `word` in any letter case.
bool holds_word(std::string_view text, std::string_view word) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper.find(word) != std::string::npos;
}

// A message made of the input's bytes, stored by the area and read back field by field.
void write_and_read_back(std::string_view input) {
  Bytes bytes(input);
  const std::string from = bytes.text(40);
  const std::string to = bytes.text(40);
  const std::string subject = bytes.text(80);
  const std::uint16_t cost = bytes.word();
  const std::uint16_t reply_to = bytes.word();
  const std::uint16_t next_reply = bytes.word();
  const std::uint16_t attributes = bytes.word();
  const std::string date = two_digits(1 + bytes.next() % 12) + "-" +
                           two_digits(1 + bytes.next() % 31) + "-" + two_digits(bytes.next() % 100);
  const std::string time = two_digits(bytes.next() % 24) + ":" + two_digits(bytes.next() % 60);
  // Zones of 1 and more: both addresses then go into the INTL line.
  const auto address = [&bytes] {
    return NetAddress{static_cast<std::uint16_t>(bytes.word() | 1), bytes.word(), bytes.word(),
                      bytes.word()};
  };
  const NetAddress orig = address();
  const NetAddress dest = address();
  // The rest is the text: lines end at CR, and a 0 would end the text.
  std::vector<std::string> lines(1);
  for (const char c : bytes.rest()) {
    if (c == '\r') {
      lines.emplace_back();
    } else if (c != '\0' && lines.back().size() < 200) {
      lines.back() += c;
    }
  }

  MemoryFileSystem fs;
  check(fs.make_dirs("/out"), "the directory not made");
  const FixedClock clock(LocalTime{2024, 3, 7, 14, 5, 9});
  auto area = MsgDirArea::create(fs, clock);
  area->set_area_path(Text("/out"));
  check(area->open_area() == 0, "the directory is gone");
  area->set_mail_kind(MsgDirArea::kNetmail);
  area->begin_message();
  area->set_from_name(Text(from));
  area->set_to_name(Text(to));
  area->set_orig_address(orig);
  area->set_dest_address(dest);
  area->set_subject(Text(subject));
  area->set_date_text(Text(date));
  area->set_time_text(Text(time));
  area->set_cost(cost);
  area->set_reply_to(reply_to);
  area->set_next_reply(next_reply);
  const struct {
    std::uint16_t bit;
    void (MsgDirArea::*set)(bool);
    bool (MsgDirArea::*is)();
  } flags[] = {
      {msg_attribute::private_mail, &MsgDirArea::set_private, &MsgDirArea::is_private},
      {msg_attribute::crash, &MsgDirArea::set_crash, &MsgDirArea::is_crash},
      {msg_attribute::received, &MsgDirArea::set_received, &MsgDirArea::is_received},
      {msg_attribute::sent, &MsgDirArea::set_sent, &MsgDirArea::is_sent},
      {msg_attribute::file_attached, &MsgDirArea::set_file_attached, &MsgDirArea::is_file_attached},
      {msg_attribute::kill_sent, &MsgDirArea::set_kill_sent, &MsgDirArea::is_kill_sent},
      {msg_attribute::local, &MsgDirArea::set_local, &MsgDirArea::is_local},
      {msg_attribute::file_request, &MsgDirArea::set_file_request, &MsgDirArea::is_file_request},
      {msg_attribute::return_receipt_request, &MsgDirArea::set_return_receipt_request,
       &MsgDirArea::is_return_receipt_request},
      {msg_attribute::is_return_receipt, &MsgDirArea::set_is_return_receipt,
       &MsgDirArea::is_return_receipt},
      {msg_attribute::audit_request, &MsgDirArea::set_audit_request, &MsgDirArea::is_audit_request},
  };
  std::uint16_t set_bits = 0;
  for (const auto& flag : flags) {
    if (attributes & flag.bit) set_bits |= flag.bit;
    (area.get()->*flag.set)((attributes & flag.bit) != 0);
  }
  if (attributes & msg_attribute::hold) set_bits |= msg_attribute::hold;
  area->set_hold((attributes & msg_attribute::hold) != 0);
  std::string block;
  for (const std::string& line : lines) {
    area->put_line(Text(line));
    block += line;
    block += '\r';
  }
  check(area->commit_message() == 0, "the message not stored");
  const std::int32_t number = area->get_msg_number();

  area->set_msg_number(number);
  area->open_message();
  check(area->status() == 0, "the stored message could not be opened");
  check(area->get_from_name().str() == field_of(from, MsgHeader::kNameLength) &&
            area->get_to_name().str() == field_of(to, MsgHeader::kNameLength) &&
            area->get_subject().str() == field_of(subject, MsgHeader::kSubjectLength),
        "a name or the subject came back changed");
  check(area->get_cost() == cost && area->get_reply_to() == reply_to &&
            area->get_next_reply() == next_reply,
        "a number of the header came back changed");
  check(area->get_date_text().str() == date && area->get_time_text().str() == time,
        "the date or time came back changed");
  for (const auto& flag : flags) {
    check((area.get()->*flag.is)() == ((attributes & flag.bit) != 0),
          "an attribute came back changed");
  }
  check(area->read_word_at(MsgHeader::kAttributes) == set_bits,
        "the attribute word holds bits never set");

  std::string text;
  area->rewind_text();
  for (std::uint8_t c = area->get_char(); !area->at_end_of_text(); c = area->get_char()) {
    text += static_cast<char>(c);
  }
  check(text.ends_with(block), "the text came back changed");
  // Before it, the control lines the addresses call for, and nothing else.
  std::string control;
  if (orig.point != 0)
    control +=
        "\x01"
        "FMPT " +
        std::to_string(orig.point) + "\r";
  if (dest.point != 0) control += "\x01TOPT " + std::to_string(dest.point) + "\r";
  control += "\x01INTL " + std::to_string(dest.zone) + ":" + std::to_string(dest.net) + "/" +
             std::to_string(dest.node) + " " + std::to_string(orig.zone) + ":" +
             std::to_string(orig.net) + "/" + std::to_string(orig.node) + "\r";
  check(text.size() == control.size() + block.size() && text.starts_with(control),
        "the control lines are not those of the addresses");
  // Zones and points are read from every line of a text: a line of the text that looks
  // like one of them may stand in for the real ones.
  if (!holds_word(block, "INTL") && !holds_word(block, "FMPT") && !holds_word(block, "TOPT")) {
    check(same_address(area->get_orig_address(), orig) &&
              same_address(area->get_dest_address(), dest),
          "an address came back changed");
  }
  area.reset();
  check(fs.open_handles() == 0, "a file left open");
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

  write_and_read_back(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
