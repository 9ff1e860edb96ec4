// Reading stored messages: opening, header getters, control lines, wrapped text
// lines and the search by recipient name.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "files/file_utils.h"
#include "ftn/text_utils.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_header.h"

namespace pellmor {

namespace {

constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kSoftReturn = 141;
constexpr std::uint8_t kControlMark = 1;
// The widest line get_line returns, and the most bytes it looks at for one line.
constexpr std::uint16_t kMaxWidth = 254;
constexpr std::int32_t kLineBuffer = 255;
// Control lines are parsed in pieces of this width while a message is opened.
constexpr std::uint16_t kScanWidth = 128;

// What a header date text matches; the fallback values stand for "no date".
const Text kFallbackDate = "09-06-89";
const Text kFallbackTime = "19:76";

bool starts_with_word(const Text& line, std::string_view word) {
  return upper_ascii(line.first(4)) == word;
}

// The zone in an address field such as "2:5020/1": the part before its ':'.
std::uint16_t zone_of(const Text& field) {
  const std::size_t colon = field.view().find(':');
  if (colon == std::string_view::npos) return 0;
  return number_low16(field.view().substr(0, colon));
}

// Position of the first byte 0 from `from` on, read in blocks through the window; `end`
// when there is none before it, or where reading stops when the file cannot be read.
std::int32_t first_zero(BufferedFile& file, std::int32_t from, std::int32_t end) {
  std::array<char, MsgDirData::kBufferSize> block;
  std::int32_t pos = from;
  while (pos < end) {
    const auto wanted = static_cast<std::uint16_t>(
        std::min<std::int32_t>(end - pos, static_cast<std::int32_t>(block.size())));
    std::uint16_t done = 0;
    file.seek_to(pos);
    if (!file.read_block(block.data(), wanted, done) || done == 0) return pos;
    if (const void* zero = std::memchr(block.data(), 0, done)) {
      return pos + static_cast<std::int32_t>(static_cast<const char*>(zero) - block.data());
    }
    pos += done;
  }
  return end;
}

// The charset a CHRS control line names (its first word after "CHRS:"), or nothing when
// the line is no CHRS line.
std::optional<Text> chrs_charset(const Text& line) {
  if (line.empty() || line.at(0) != kControlMark) return std::nullopt;
  if (upper_ascii(line.sub(1, 5)) != "CHRS:") return std::nullopt;
  const std::string_view rest = line.view().substr(6);
  const std::size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) return Text();
  const std::size_t end = rest.find_first_of(" \t", start);
  return Text(rest.substr(start, end == std::string_view::npos ? end : end - start));
}

// Charsets in which 0x8D is no letter, so that it can only be a soft carriage return:
// ASCII and the ISO 8859 family (LATIN-1 and its kin).
bool lacks_letter_8d(const Text& charset) {
  const Text name = upper_ascii(charset);
  const std::string_view v = name.view();
  return v == "ASCII" || v.starts_with("LATIN-") || v.starts_with("ISO-8859") ||
         v.starts_with("ISO8859");
}

}  // namespace

// --- Opening a message ---------------------------------------------------------------

void MsgDirArea::open_message() {
  MsgDirData& d = *data_;
  if (d.reading && d.file.close_file()) d.reading = false;
  if (d.writing) discard_temp();
  line_wrapped = false;
  control_line = false;
  d.soft_returns = false;

  open_directory();
  const Text name = message_name(d.msg_number);
  d.status = file_exists(fs_, name.view(), d.dir) ? 0 : 200;
  if (d.status == 0) {
    // Read-write, so that a reader can mark the message (Received, say) through this
    // area; a file that may only be read is still read rather than passed over.
    if (d.file.open_file(name.view(), open_read_write_shared) ||
        d.file.open_file(name.view(), open_read_shared)) {
      d.reading = true;
    } else {
      d.status = 1000;
    }
  }

  // The window is loaded from the first byte on, so that the header fields (read out of
  // order) and the start of the text come from one read of the file.
  if (d.status == 0) byte_at(0);
  d.end_of_text = false;
  d.text_end = d.status == 0 ? d.file.file_size() : 0;
  d.scan_end = 0;
  d.text_start = MsgHeader::kSize;
  d.dest = NetAddress{d.default_zone, read_word_at(MsgHeader::kDestNet),
                      read_word_at(MsgHeader::kDestNode), 0};
  d.orig = NetAddress{d.default_zone, read_word_at(MsgHeader::kOrigNet),
                      read_word_at(MsgHeader::kOrigNode), 0};
  d.text_pos = MsgHeader::kSize;
  if (d.status != 0) return;

  if (!parse_header_date()) {
    d.msg_date = kFallbackDate;
    d.msg_time = kFallbackTime;
  }

  // The text ends at its first byte 0, or at the end of the file when it has none;
  // bytes after that 0 belong to no line.
  d.scan_end = first_zero(d.file, MsgHeader::kSize, d.text_end);
  d.text_end = d.scan_end;

  // Zones and points come from every line of the text, wherever the INTL, FMPT and
  // TOPT lines stand. The first CHRS line tells what the byte 0x8D is in this message.
  bool charset_known = false;
  bool line_start = true;
  while (true) {
    const Text line = get_line(kScanWidth);
    if (d.end_of_text) break;
    if (line_start && !charset_known) {
      if (const auto charset = chrs_charset(line)) {
        charset_known = true;
        d.soft_returns = lacks_letter_8d(*charset);
      }
    }
    parse_control_line(line);
    line_start = !line_was_wrapped();
  }

  d.text_start = MsgHeader::kSize;
  d.text_pos = MsgHeader::kSize;
  d.end_of_text = false;
  line_wrapped = false;
  control_line = false;
}

std::uint16_t MsgDirArea::status() const { return data_->status; }

// --- Header --------------------------------------------------------------------------

std::uint8_t MsgDirArea::read_byte_at(std::uint16_t pos) { return byte_at(pos); }

std::uint16_t MsgDirArea::read_word_at(std::uint16_t pos) {
  return static_cast<std::uint16_t>(read_byte_at(pos) +
                                    256 * read_byte_at(static_cast<std::uint16_t>(pos + 1)));
}

Text MsgDirArea::read_string_at(std::uint16_t pos, std::uint16_t limit) {
  // A Text holds at most 255 bytes, so no more are read.
  std::array<char, Text::kMaxLength> bytes;
  const auto wanted = static_cast<std::uint16_t>(std::min<std::size_t>(limit, bytes.size()));
  std::uint16_t done = 0;
  data_->file.seek_to(pos);
  if (!data_->file.read_block(bytes.data(), wanted, done)) done = 0;
  const std::string_view read(bytes.data(), done);
  return Text(read.substr(0, read.find('\0')));
}

Text MsgDirArea::get_from_name() {
  return read_string_at(MsgHeader::kFromUser, MsgHeader::kNameLength);
}
Text MsgDirArea::get_to_name() {
  return read_string_at(MsgHeader::kToUser, MsgHeader::kNameLength);
}
Text MsgDirArea::get_subject() {
  return read_string_at(MsgHeader::kSubject, MsgHeader::kSubjectLength);
}
std::uint16_t MsgDirArea::get_cost() { return read_word_at(MsgHeader::kCost); }
Text MsgDirArea::get_date_text() { return data_->msg_date; }
Text MsgDirArea::get_time_text() { return data_->msg_time; }
std::int32_t MsgDirArea::get_reply_to() { return read_word_at(MsgHeader::kReplyTo); }
std::int32_t MsgDirArea::get_next_reply() { return read_word_at(MsgHeader::kNextReply); }
NetAddress MsgDirArea::get_orig_address() { return data_->orig; }
NetAddress MsgDirArea::get_dest_address() { return data_->dest; }
void MsgDirArea::set_default_zone(std::uint16_t zone) { data_->default_zone = zone; }

bool MsgDirArea::test_attribute(std::uint16_t bit) {
  if (bit <= 0xFF) return (read_byte_at(MsgHeader::kAttributes) & bit) != 0;
  return (read_byte_at(MsgHeader::kAttributes + 1) & (bit >> 8)) != 0;
}

bool MsgDirArea::is_local() { return test_attribute(msg_attribute::local); }
bool MsgDirArea::is_crash() { return test_attribute(msg_attribute::crash); }
bool MsgDirArea::is_kill_sent() { return test_attribute(msg_attribute::kill_sent); }
bool MsgDirArea::is_sent() { return test_attribute(msg_attribute::sent); }
bool MsgDirArea::is_file_attached() { return test_attribute(msg_attribute::file_attached); }
bool MsgDirArea::is_return_receipt_request() {
  return test_attribute(msg_attribute::return_receipt_request);
}
bool MsgDirArea::is_audit_request() { return test_attribute(msg_attribute::audit_request); }
bool MsgDirArea::is_return_receipt() { return test_attribute(msg_attribute::is_return_receipt); }
bool MsgDirArea::is_file_request() { return test_attribute(msg_attribute::file_request); }
bool MsgDirArea::is_received() { return test_attribute(msg_attribute::received); }
bool MsgDirArea::is_private() { return test_attribute(msg_attribute::private_mail); }

bool MsgDirArea::parse_header_date() {
  MsgDirData& d = *data_;
  const Text t = pad_right(read_string_at(MsgHeader::kDateTime, 20), ' ', 20);
  // Character n of the text, counting from 1.
  auto at = [&t](std::size_t n) { return t.at(n - 1); };
  auto chars = [&t](std::size_t from, std::size_t to) { return t.sub(from - 1, to - from + 1); };

  // The forms are tried in this order, and date and time both come from the one that
  // matched: a text that is a blank at 4 and a '-' at 3 is the weekday form.
  Text month, day, year;
  if (at(3) == ' ' && at(11) == ' ') {  // DD Mon YY  HH:MM:SS
    d.msg_time = chars(12, 16);
    month = chars(4, 6), day = chars(1, 2), year = chars(8, 9);
  } else if (at(3) == ' ') {  // DD Mon YY HH:MM
    d.msg_time = chars(11, 15);
    month = chars(4, 6), day = chars(1, 2), year = chars(8, 9);
  } else if (at(4) == ' ') {  // Www DD Mon YY HH:MM
    d.msg_time = chars(15, 19);
    month = chars(8, 10), day = chars(5, 6), year = chars(12, 13);
  } else if (at(3) == '-') {  // DD-MM-YYYY HH:MM
    d.msg_time = chars(12, 16);
    d.msg_date = chars(4, 6) + chars(1, 3) + chars(9, 10);
  } else {
    return false;
  }
  if (!month.empty()) {
    const int number = month_number(month.view());
    const Text digits = int_text(number);
    d.msg_date = (number < 10 ? Text("0") + digits : digits) + "-" + day + "-" + year;
  }
  d.msg_time = replace_char(d.msg_time.first(5), ' ', '0');
  d.msg_date = replace_char(d.msg_date.first(8), ' ', '0');
  return d.msg_date.size() == 8 && d.msg_time.size() == 5;
}

// --- Control lines -------------------------------------------------------------------

void MsgDirArea::parse_control_line(const Text& line) {
  Text rest = line;
  if (!rest.empty() && rest.at(0) == kLineFeed) rest = rest.sub(1);
  if (!rest.empty() && rest.at(0) == kControlMark) rest = rest.sub(1);
  parse_intl(rest);
  parse_point_line(rest);
}

void MsgDirArea::parse_intl(const Text& line) {
  if (!starts_with_word(line, "INTL")) return;
  data_->dest.zone = zone_of(strip_both(field_at(line, 2), ' '));
  data_->orig.zone = zone_of(strip_both(field_at(line, 3), ' '));
}

void MsgDirArea::parse_point_line(const Text& line) {
  const bool to_point = starts_with_word(line, "TOPT");
  if (!to_point && !starts_with_word(line, "FMPT")) return;
  const auto number = convert_number(strip_both(field_at(line, 2), ' ').view());
  if (!number) return;  // a point that is no number leaves the point as it was
  const auto point = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*number) & 0xFFFF);
  (to_point ? data_->dest : data_->orig).point = point;
}

// --- Text ----------------------------------------------------------------------------

std::uint8_t MsgDirArea::get_char() {
  MsgDirData& d = *data_;
  const std::uint8_t byte = d.text_pos < d.text_end ? byte_at(d.text_pos) : 0;
  if (byte == 0) {
    d.end_of_text = true;
    return 0;
  }
  ++d.text_pos;
  return byte;
}

bool MsgDirArea::at_end_of_text() { return data_->end_of_text; }
bool MsgDirArea::line_was_wrapped() { return line_wrapped; }

Text MsgDirArea::get_line(std::uint16_t width) {
  MsgDirData& d = *data_;
  // A width of 0 would give empty lines without ever moving on: it counts as 1.
  width = std::clamp<std::uint16_t>(width, 1, kMaxWidth);
  const bool continuation = line_wrapped;
  bool saved = continuation;
  line_wrapped = true;

  if (d.text_pos >= d.text_end) {
    d.end_of_text = true;
    if (d.text_pos < std::numeric_limits<std::int32_t>::max()) ++d.text_pos;
    return Text();
  }
  // The line is looked for only within the text: never past its end.
  std::array<char, kLineBuffer> buffer;
  const std::int64_t left = std::int64_t{d.text_end} - d.text_pos;  // any position may be set
  const auto wanted = static_cast<std::uint16_t>(std::min<std::int64_t>(kLineBuffer, left));
  std::uint16_t count = 0;
  d.file.seek_to(d.text_pos);
  if (!d.file.read_block(buffer.data(), wanted, count)) count = 0;
  if (count == 0) {
    // The file ends before the text does (it shrank, or cannot be read): no more lines.
    d.end_of_text = true;
    return Text();
  }

  std::string line;
  std::size_t walked = 0;
  std::size_t blank_length = 0;  // length of the line up to and with its last blank
  std::size_t after_blank = 0;   // bytes walked up to and with that blank
  bool ended = false;
  while (!ended && line.size() < width && !d.end_of_text) {
    if (walked == count) break;  // the buffer is used up: the line ends, still wrapped
    const auto byte = static_cast<std::uint8_t>(buffer[walked++]);
    if (byte == kSoftReturn && d.soft_returns) continue;
    switch (byte) {
      case 0:
      case kLineFeed:
        break;
      case kCarriageReturn:
        ended = true;
        line_wrapped = false;
        break;
      case ' ':
        if (line.empty() && saved) {
          saved = false;  // the blank at which the previous piece of this line was broken
        } else {
          line += ' ';
          blank_length = line.size();
          after_blank = walked;
        }
        break;
      default:
        line += static_cast<char>(byte);
    }
  }

  if (!ended && line.size() >= width && blank_length > 0) {
    // Broken after the last blank that fits; the rest starts the next piece.
    line.resize(blank_length);
    walked = after_blank;
  }
  // A last line without a carriage return is a whole line, not a piece of one.
  if (!ended && std::int64_t{d.text_pos} + static_cast<std::int64_t>(walked) >= d.text_end) {
    line_wrapped = false;
  }
  // A later piece of a line is of the kind that its first piece began.
  if (!continuation) control_line = !line.empty() && line.front() == kControlMark;
  d.text_pos += static_cast<std::int32_t>(walked);
  return Text(line);
}

void MsgDirArea::rewind_text() {
  data_->text_start = MsgHeader::kSize;
  data_->text_pos = MsgHeader::kSize;
  data_->end_of_text = false;
  line_wrapped = false;
  control_line = false;
}

std::int32_t MsgDirArea::get_text_pos() { return data_->text_pos; }
void MsgDirArea::set_text_pos(std::int32_t pos) { data_->text_pos = pos; }

void MsgDirArea::skip_line_mark() {
  MsgDirData& d = *data_;
  if (byte_at(d.text_pos) == kLineFeed) ++d.text_pos;
  if (byte_at(d.text_pos) == kControlMark) ++d.text_pos;
}

// --- Searching by recipient ----------------------------------------------------------

void MsgDirArea::find_first_to(const Text& name1, const Text& name2) {
  data_->search_name1 = upper_ascii(name1).first(MsgHeader::kNameLength);
  data_->search_name2 = upper_ascii(name2).first(MsgHeader::kNameLength);
  data_->msg_number = 0;
  find_next_to();
}

void MsgDirArea::find_next_to() {
  bool found = false;
  seek_number(data_->msg_number + 1);
  while (data_->msg_number != 0 && !found) {
    open_message();
    // A message that could not be opened has no recipient to compare.
    const Text to = upper_ascii(get_to_name());
    found = data_->status == 0 && (to == data_->search_name1 || to == data_->search_name2);
    if (is_received()) found = false;  // messages already received are passed over
    if (!found) {
      seek_next();
      if (!seek_found()) break;
    }
  }
}

bool MsgDirArea::find_found() { return seek_found(); }

}  // namespace pellmor
