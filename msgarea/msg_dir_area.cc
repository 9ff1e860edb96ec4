// Writing, numbering and managing messages in a directory area.
#include "msgarea/msg_dir_area.h"

#include <bit>
#include <optional>
#include <string>

#include "files/file_system.h"
#include "files/file_utils.h"
#include "files/io_error.h"
#include "files/io_state.h"
#include "ftn/date_time.h"
#include "ftn/text_utils.h"
#include "msgarea/msg_header.h"
#include "msgarea/used_numbers_cache.h"

namespace pellmor {

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::size_t kMaxTempName = 130;
constexpr std::int32_t kHighestScanned = 31999;
constexpr std::string_view kLastReadName = "LastRead";
// commit_message's code when the chosen number lies beyond the bitmap.
constexpr std::uint16_t kNumberRefused = io_code::access_denied;

// `date` and `time` (MM-DD-YY, HH:MM) packed with seconds 0; a year above 79 is 19YY.
PackedDateTime packed_message_date(const Text& date, const Text& time) {
  const int year = text_to_int(date.sub(6, 2));
  return pack_date_time(DateTimeParts{year > 79 ? 1900 + year : 2000 + year,
                                      text_to_int(date.sub(0, 2)), text_to_int(date.sub(3, 2)),
                                      text_to_int(time.sub(0, 2)), text_to_int(time.sub(3, 2)), 0});
}

}  // namespace

std::unique_ptr<MsgDirArea> MsgDirArea::create(FileSystem& fs, const Clock& clock,
                                               UsedNumbersCache* cache) {
  return std::make_unique<MsgDirArea>(fs, clock, cache);
}

MsgDirArea::MsgDirArea(FileSystem& fs, const Clock& clock, UsedNumbersCache* cache)
    : fs_(fs), clock_(clock), cache_(cache), data_(std::make_unique<MsgDirData>(fs)) {}

MsgDirArea::~MsgDirArea() {
  if (data_->reading) data_->file.close_file();
  if (data_->writing) discard_temp();
}

// --- Directory ---------------------------------------------------------------------

void MsgDirArea::set_area_path(const Text& path) {
  // A longer directory is refused rather than cut: cut, it would name another directory.
  const Text directory = strip_trailing(path, kPathSeparator);
  data_->path_too_long = directory.size() > kMaxPathLength;
  data_->area_path = path.first(kMaxPathLength);
  add_backslash(data_->area_path);
}

std::uint16_t MsgDirArea::open_area() {
  scan_area();
  return area_exists() ? 0 : 500;
}

std::uint16_t MsgDirArea::close_area() { return 0; }

std::uint16_t MsgDirArea::create_area_dir(std::int32_t) {
  if (data_->path_too_long) return 1;
  return make_path(fs_, data_->area_path.view()) ? 0 : 1;
}

bool MsgDirArea::area_exists() {
  return !data_->path_too_long && directory_exists(fs_, data_->area_path.view());
}

void MsgDirArea::scan_area() {
  data_->used.fill(0);
  if (data_->path_too_long) return;
  if (cache_ != nullptr) {
    cache_->fill(data_->area_path.view(), data_->used);
    return;
  }
  list_message_files(fs_, data_->area_path.view(), [this](std::string_view name) {
    if (const std::int32_t number = message_file_number(name)) mark_used(number);
  });
}

void MsgDirArea::mark_used(std::int32_t number) {
  if (number < 0 || number > MsgDirData::kHighestBit) return;
  data_->used[number / 8] |= static_cast<std::uint8_t>(1u << (number % 8));
}

bool MsgDirArea::is_used(std::int32_t number) const {
  if (number < 1 || number > kHighestScanned) return false;
  return (data_->used[number / 8] >> (number % 8)) & 1;
}

std::int32_t MsgDirArea::highest_number() {
  std::size_t index = data_->used.size() - 1;
  while (index > 0 && data_->used[index] == 0) --index;
  const std::uint8_t byte = data_->used[index];
  const int top_bit = byte == 0 ? 0 : std::bit_width(byte) - 1;
  return static_cast<std::int32_t>(8 * index) + top_bit;
}

std::int32_t MsgDirArea::count_messages() {
  std::int32_t count = 0;
  for (std::uint8_t byte : data_->used) count += std::popcount(byte);
  return count;
}

Text MsgDirArea::message_name(std::int32_t number) const {
  return data_->area_path + int_text(number) + ".msg";
}

bool MsgDirArea::message_exists(std::int32_t number) {
  // The cache follows the directory as the system reports its changes; where it cannot
  // say, the directory is asked.
  if (cache_ != nullptr) {
    if (const auto known = cache_->message_exists(data_->area_path.view(), number)) return *known;
  }
  return file_exists(fs_, message_name(number).view());
}

std::uint16_t MsgDirArea::store_as(std::int32_t number) {
  const Text name = message_name(number);
  // A name of no case variant, as the cache knows right now, needs only the system's own
  // refusal to replace; otherwise the variants are looked for first.
  if (cache_ != nullptr &&
      cache_->message_exists(data_->area_path.view(), number) == std::optional<bool>(false)) {
    return fs_.rename_no_replace(data_->temp_name.view(), name.view());
  }
  return rename_file(fs_, data_->temp_name.view(), name.view());
}

std::uint16_t MsgDirArea::choose_number() {
  auto number = static_cast<std::uint16_t>(highest_number() + 1);
  if (message_exists(number)) {
    // Another program stored a message since the scan: look once more.
    scan_area();
    number = static_cast<std::uint16_t>(highest_number() + 1);
  }
  return number;
}

// --- Walking and managing messages ---------------------------------------------------

std::int32_t MsgDirArea::get_msg_number() { return data_->msg_number; }
std::int32_t MsgDirArea::current_number() { return get_msg_number(); }
void MsgDirArea::set_msg_number(std::int32_t number) { data_->msg_number = number; }

void MsgDirArea::seek_number(std::int32_t number) {
  data_->msg_number = number - 1;
  seek_next();
}

void MsgDirArea::seek_next() {
  for (std::int32_t n = std::max(data_->msg_number, 0) + 1; n <= kHighestScanned; ++n) {
    if (is_used(n)) {
      data_->msg_number = n;
      return;
    }
  }
  data_->msg_number = 0;
}

void MsgDirArea::seek_prev() {
  for (std::int32_t n = std::min(data_->msg_number - 1, kHighestScanned); n >= 1; --n) {
    if (is_used(n)) {
      data_->msg_number = n;
      return;
    }
  }
  data_->msg_number = 0;
}

bool MsgDirArea::seek_found() { return data_->msg_number != 0; }

bool MsgDirArea::is_deleted() {
  return !file_exists(fs_, (data_->area_path + int_text(data_->msg_number) + ".MSG").view());
}

void MsgDirArea::delete_message() {
  if (data_->reading && data_->file.close_file()) data_->reading = false;
  delete_file(fs_, (data_->area_path + int_text(data_->msg_number) + ".MSG").view());
  const std::int32_t number = data_->msg_number;
  if (number >= 0 && number <= MsgDirData::kHighestBit) {
    data_->used[number / 8] &= static_cast<std::uint8_t>(~(1u << (number % 8)));
  }
}

bool MsgDirArea::reserved_check_3() { return true; }
std::uint16_t MsgDirArea::reserved_code() { return 0; }
void MsgDirArea::reserved_action() {}
void MsgDirArea::set_mail_kind(std::uint8_t kind) { data_->mail_kind = kind; }

// --- Last-read file ----------------------------------------------------------------

std::int32_t MsgDirArea::get_last_read(std::int32_t index) {
  const std::string name = (data_->area_path + kLastReadName).str();
  const std::int64_t end = 2 * (std::int64_t{index} + 1);
  if (index < 0 || end > named_file_size(fs_, name)) return 0;
  std::uint8_t entry[2];
  if (read_file_at(fs_, name, entry, 2, 2 * index) != 0) return 0;
  return entry[0] | (entry[1] << 8);
}

void MsgDirArea::set_last_read(std::int32_t index, std::int32_t value) {
  const std::string name = (data_->area_path + kLastReadName).str();
  const std::int64_t end = 2 * (std::int64_t{index} + 1);
  if (index < 0 || end > INT32_MAX) return;  // no such offset in the file
  if (end > named_file_size(fs_, name)) grow_file(fs_, name, static_cast<std::int32_t>(end));
  std::uint8_t entry[2];
  if (read_file_at(fs_, name, entry, 2, 2 * index) != 0) return;
  entry[0] = static_cast<std::uint8_t>(value & 0xFF);
  entry[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  write_file_at(fs_, name, entry, 2, 2 * index);
}

// --- Writing a message -------------------------------------------------------------

void MsgDirArea::write_byte_at(std::int32_t pos, std::uint8_t byte) {
  data_->file.seek_to(pos);
  data_->file.write_block(&byte, 1);
}

void MsgDirArea::write_word_at(std::int32_t pos, std::uint16_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                 static_cast<std::uint8_t>(value >> 8)};
  data_->file.seek_to(pos);
  data_->file.write_block(bytes, 2);
}

void MsgDirArea::write_long_at(std::int32_t pos, std::uint32_t value) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
      static_cast<std::uint8_t>((value >> 16) & 0xFF), static_cast<std::uint8_t>(value >> 24)};
  data_->file.seek_to(pos);
  data_->file.write_block(bytes, 4);
}

void MsgDirArea::write_cstring_at(std::int32_t pos, const Text& text) {
  std::string bytes = text.str();
  bytes += '\0';
  data_->file.seek_to(pos);
  data_->file.write_block(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
}

std::uint8_t MsgDirArea::byte_at(std::int32_t pos) {
  std::uint8_t byte = 0;
  std::uint16_t done = 0;
  data_->file.seek_to(pos);
  data_->file.read_block(&byte, 1, done);
  return done == 1 ? byte : 0;
}

void MsgDirArea::discard_temp() {
  data_->file.close_file();
  // The exact name this area made; after a commit it no longer exists.
  if (!data_->temp_name.empty()) fs_.unlink(data_->temp_name.view());
  data_->writing = false;
}

void MsgDirArea::line_start() {
  if (data_->text_pos != MsgHeader::kSize && byte_at(data_->text_pos - 1) != kCarriageReturn) {
    put_char(kCarriageReturn);
  }
}

void MsgDirArea::begin_message() {
  MsgDirData& d = *data_;
  d.status = 0;
  d.text_pos = MsgHeader::kSize;
  d.dest.zone = d.dest.point = 0;
  d.orig.zone = d.orig.point = 0;
  if (d.writing) {
    discard_temp();
  } else if (d.reading && d.file.close_file()) {
    d.reading = false;
  }
  // The temporary file is made under its unique name and kept open, so no other program
  // can take the name between its choice and its use.
  std::string name;
  if (!d.path_too_long && d.file.open_new_file(d.area_path.view(), name)) {
    d.temp_name = Text(name).first(kMaxTempName);
    d.writing = true;
  } else {
    d.temp_name = Text();
    d.status = 1001;
  }
  const std::uint8_t zeros[MsgHeader::kSize] = {};
  d.file.seek_to(0);
  d.file.write_block(zeros, sizeof zeros);
}

void MsgDirArea::set_from_name(const Text& name) {
  write_cstring_at(MsgHeader::kFromUser, name.first(MsgHeader::kNameLength));
}

void MsgDirArea::set_to_name(const Text& name) {
  write_cstring_at(MsgHeader::kToUser, name.first(MsgHeader::kNameLength));
}

void MsgDirArea::set_subject(const Text& subject) {
  write_cstring_at(MsgHeader::kSubject, subject.first(MsgHeader::kSubjectLength));
}

void MsgDirArea::set_cost(std::uint16_t cost) { write_word_at(MsgHeader::kCost, cost); }

void MsgDirArea::set_reply_to(std::int32_t number) {
  write_word_at(MsgHeader::kReplyTo, static_cast<std::uint16_t>(number & 0xFFFF));
}

void MsgDirArea::set_next_reply(std::int32_t number) {
  write_word_at(MsgHeader::kNextReply, static_cast<std::uint16_t>(number & 0xFFFF));
}

void MsgDirArea::set_dest_address(const NetAddress& address) {
  MsgDirData& d = *data_;
  d.dest = address;
  write_word_at(MsgHeader::kDestNet, address.net);
  write_word_at(MsgHeader::kDestNode, address.node);
  if (address.point != 0 && d.mail_kind == kNetmail) {
    line_start();
    put_line(Text("\x01TOPT ") + int_text(address.point));
  }
  if (d.orig.zone != 0 && d.mail_kind == kNetmail) {
    line_start();
    put_line(Text("\x01INTL ") + address_text_3d(d.dest) + " " + address_text_3d(d.orig));
  }
}

void MsgDirArea::set_orig_address(const NetAddress& address) {
  MsgDirData& d = *data_;
  d.orig = address;
  write_word_at(MsgHeader::kOrigNet, address.net);
  write_word_at(MsgHeader::kOrigNode, address.node);
  if (address.point != 0 && d.mail_kind == kNetmail) {
    line_start();
    put_line(Text("\x01"
                  "FMPT ") +
             int_text(address.point));
  }
  if (d.dest.zone != 0 && d.mail_kind == kNetmail) {
    line_start();
    put_line(Text("\x01INTL ") + address_text_3d(d.dest) + " " + address_text_3d(d.orig));
  }
}

void MsgDirArea::set_date_text(const Text& date) {
  data_->msg_date = date.first(8);
  const std::uint8_t month =
      static_cast<std::uint8_t>(number_low16(strip_both(date.sub(0, 2), ' ').view()));
  const Text field = date.sub(3, 2) + " " + month_abbrev(month) + " " + date.sub(6, 2) + "  ";
  // The eleven bytes are always written; a short date text leaves zeros at the end.
  for (std::int32_t i = 0; i < 11; ++i) {
    write_byte_at(MsgHeader::kDateTime + i,
                  i < static_cast<std::int32_t>(field.size()) ? field.at(i) : 0);
  }
}

void MsgDirArea::set_time_text(const Text& time) {
  data_->msg_time = time.first(5);
  write_cstring_at(MsgHeader::kTimeText, (time + ":00").first(8));
}

void MsgDirArea::set_attribute(std::uint16_t bit, bool on) {
  const std::int32_t pos = bit <= 0xFF ? MsgHeader::kAttributes : MsgHeader::kAttributes + 1;
  const std::uint8_t mask = static_cast<std::uint8_t>(bit <= 0xFF ? bit : bit >> 8);
  const std::uint8_t byte = byte_at(pos);
  write_byte_at(pos, on ? (byte | mask) : (byte & ~mask));
}

void MsgDirArea::set_local(bool on) { set_attribute(msg_attribute::local, on); }
void MsgDirArea::set_received(bool on) { set_attribute(msg_attribute::received, on); }
void MsgDirArea::set_private(bool on) { set_attribute(msg_attribute::private_mail, on); }
void MsgDirArea::set_crash(bool on) { set_attribute(msg_attribute::crash, on); }
void MsgDirArea::set_kill_sent(bool on) { set_attribute(msg_attribute::kill_sent, on); }
void MsgDirArea::set_sent(bool on) { set_attribute(msg_attribute::sent, on); }
void MsgDirArea::set_file_attached(bool on) { set_attribute(msg_attribute::file_attached, on); }
void MsgDirArea::set_return_receipt_request(bool on) {
  set_attribute(msg_attribute::return_receipt_request, on);
}
void MsgDirArea::set_audit_request(bool on) { set_attribute(msg_attribute::audit_request, on); }
void MsgDirArea::set_is_return_receipt(bool on) {
  set_attribute(msg_attribute::is_return_receipt, on);
}
void MsgDirArea::set_file_request(bool on) { set_attribute(msg_attribute::file_request, on); }

void MsgDirArea::put_char(std::uint8_t byte) {
  write_byte_at(data_->text_pos, byte);
  ++data_->text_pos;
}

void MsgDirArea::put_text(const Text& text) {
  for (std::size_t i = 0; i < text.size(); ++i) put_char(text.at(i));
}

void MsgDirArea::put_line(const Text& line) {
  put_text(line);
  put_char(kCarriageReturn);
}

std::uint16_t MsgDirArea::commit_message() {
  MsgDirData& d = *data_;
  // A message whose begin failed has no file: nothing can be stored.
  if (d.status == 1001) return d.status;

  put_char(0);
  write_long_at(MsgHeader::kDateArrived, now_packed(clock_));
  write_long_at(MsgHeader::kDateWritten, packed_message_date(d.msg_date, d.msg_time));

  const std::uint16_t number = choose_number();
  mark_used(number);
  std::uint16_t result = 0;
  if (d.writing) {
    if (number > MsgDirData::kHighestBit) {
      result = kNumberRefused;
      discard_temp();
    } else if (!d.file.close_file() || d.file.write_lost()) {
      // A message is stored whole or not at all.
      result = last_io_error != 0 ? last_io_error : io_code::disk_full;
      discard_temp();
    } else {
      result = store_as(number);
      // The temporary name is free again: a later discard must not delete a file that
      // somebody else makes under it.
      if (result == 0) d.temp_name = Text();
    }
  }
  d.msg_number = number;
  return result;
}

}  // namespace pellmor
