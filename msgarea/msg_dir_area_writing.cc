// Writing a message into a directory area: a temporary file is begun, the header and the
// text are written into it, and the commit gives it its number.
#include <string>

#include "files/file_system.h"
#include "files/io_error.h"
#include "files/io_state.h"
#include "ftn/date_time.h"
#include "ftn/text_utils.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_header.h"
#include "msgarea/temporary_files.h"

namespace pellmor {

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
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
  if (!data_->temp_name.empty()) fs_.unlink_at(data_->dir, data_->temp_name.view());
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
  open_directory();
  if (!d.path_too_long && d.file.open_new_file(dir_name(), name, kTemporaryNameStart)) {
    // Kept whole (a directory of 110 characters gives names of up to 134): a cut name
    // would name no file, and the message could be neither stored nor removed.
    d.temp_name = Text(name);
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
  const std::array<std::uint8_t, 11> bytes = date_field_start(date);
  data_->file.seek_to(MsgHeader::kDateTime);
  data_->file.write_block(bytes.data(), bytes.size());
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
void MsgDirArea::set_hold(bool on) { set_attribute(msg_attribute::hold, on); }

void MsgDirArea::put_char(std::uint8_t byte) {
  write_byte_at(data_->text_pos, byte);
  ++data_->text_pos;
}

void MsgDirArea::put_text(const Text& text) {
  // The bytes put_char would write one by one, in one block.
  if (text.empty()) return;
  const std::string_view bytes = text.view();
  data_->file.seek_to(data_->text_pos);
  data_->file.write_block(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  data_->text_pos += static_cast<std::int32_t>(bytes.size());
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

  std::int32_t number = choose_number();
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
      std::int32_t stored = 0;
      result = store_under_free_number(number, stored);
      if (result == 0) {
        number = stored;
        // The temporary name is free again: a later discard must not delete a file that
        // somebody else makes under it.
        d.temp_name = Text();
      }
    }
  }
  mark_used(number);
  d.msg_number = number;
  return result;
}

}  // namespace pellmor
