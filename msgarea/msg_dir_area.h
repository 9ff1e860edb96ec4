// A message area that is a directory of stored message files, one message per
// numbered file (N.msg), in the FTS-0001 layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ftn/clock.h"
#include "msgarea/msg_area.h"
#include "msgarea/msg_dir_data.h"

namespace pellmor {

class FileSystem;
class UsedNumbersCache;

class MsgDirArea : public MsgArea {
 public:
  // The longest directory the area keeps, without its final '/'.
  static constexpr std::size_t kMaxPathLength = 110;
  // Mail kind of netmail: only netmail gets the FMPT, TOPT and INTL control lines.
  static constexpr std::uint8_t kNetmail = 2;
  // commit_message's result when every number up to the highest a scan hands out is taken,
  // so the message cannot be stored under any number. No system code has this value.
  static constexpr std::uint16_t kNoFreeNumber = 2000;

  // A new area with no directory. The file system and the clock must outlive it. With a
  // cache, scans of the directory are served from it (a program that opens one area after
  // another on the same directory passes the same cache to all of them).
  static std::unique_ptr<MsgDirArea> create(FileSystem& fs, const Clock& clock,
                                            UsedNumbersCache* cache = nullptr);
  MsgDirArea(FileSystem& fs, const Clock& clock, UsedNumbersCache* cache = nullptr);
  // Closes an open message; a message begun and not committed leaves no file behind.
  ~MsgDirArea() override;

  void set_area_path(const Text& path) override;
  std::uint16_t open_area() override;
  std::uint16_t close_area() override;
  std::uint16_t create_area_dir(std::int32_t unused) override;
  bool area_exists() override;
  void set_dest_address(const NetAddress& address) override;
  void set_orig_address(const NetAddress& address) override;
  void set_from_name(const Text& name) override;
  void set_to_name(const Text& name) override;
  void set_subject(const Text& subject) override;
  void set_cost(std::uint16_t cost) override;
  void set_reply_to(std::int32_t number) override;
  void set_next_reply(std::int32_t number) override;
  void set_date_text(const Text& date) override;
  void set_time_text(const Text& time) override;
  void set_local(bool on) override;
  void set_received(bool on) override;
  void set_private(bool on) override;
  void set_crash(bool on) override;
  void set_kill_sent(bool on) override;
  void set_sent(bool on) override;
  void set_file_attached(bool on) override;
  void set_return_receipt_request(bool on) override;
  void set_audit_request(bool on) override;
  void set_is_return_receipt(bool on) override;
  void set_file_request(bool on) override;
  void put_text(const Text& text) override;
  void put_char(std::uint8_t byte) override;
  void put_line(const Text& line) override;
  std::uint16_t commit_message() override;
  std::uint8_t get_char() override;
  bool at_end_of_text() override;
  Text get_line(std::uint16_t width) override;
  bool line_was_wrapped() override;
  Text get_from_name() override;
  Text get_to_name() override;
  Text get_subject() override;
  std::uint16_t get_cost() override;
  Text get_date_text() override;
  Text get_time_text() override;
  std::int32_t get_reply_to() override;
  std::int32_t get_next_reply() override;
  std::int32_t get_msg_number() override;
  NetAddress get_orig_address() override;
  NetAddress get_dest_address() override;
  bool is_local() override;
  bool is_crash() override;
  bool is_kill_sent() override;
  bool is_sent() override;
  bool is_file_attached() override;
  bool is_return_receipt_request() override;
  bool is_audit_request() override;
  bool is_return_receipt() override;
  bool is_file_request() override;
  bool is_received() override;
  bool is_private() override;
  bool is_deleted() override;
  bool reserved_check_3() override;
  std::int32_t current_number() override;
  void set_msg_number(std::int32_t number) override;
  void open_message() override;
  void rewind_text() override;
  void begin_message() override;
  void seek_number(std::int32_t number) override;
  void seek_next() override;
  void seek_prev() override;
  bool seek_found() override;
  void find_first_to(const Text& name1, const Text& name2) override;
  void find_next_to() override;
  bool find_found() override;
  std::int32_t highest_number() override;
  void set_mail_kind(std::uint8_t kind) override;
  std::uint16_t reserved_code() override;
  void reserved_action() override;
  void delete_message() override;
  std::int32_t count_messages() override;
  std::int32_t get_last_read(std::int32_t index) override;
  void set_last_read(std::int32_t index, std::int32_t value) override;
  std::int32_t get_text_pos() override;
  void set_text_pos(std::int32_t pos) override;
  void set_default_zone(std::uint16_t zone) override;
  void skip_line_mark() override;
  void parse_intl(const Text& line) override;
  void parse_point_line(const Text& line) override;
  void parse_control_line(const Text& line) override;
  bool parse_header_date() override;
  std::uint16_t read_word_at(std::uint16_t pos) override;
  std::uint8_t read_byte_at(std::uint16_t pos) override;
  Text read_string_at(std::uint16_t pos, std::uint16_t limit) override;

  // The Hold attribute (hold for pickup), which the message area interface does not name.
  void set_hold(bool on);
  // With `on`, number 1 is never given to a new message: in an empty directory the first
  // is 2. Tossers such as CrashMail II keep 1.msg as their high-water mark and never send
  // it. Off by default.
  void set_high_water(bool on);

  // The numbers that commits can still hand out, in the order they would: every number
  // above the highest in the directory (from 2 with high water) up to the highest a scan
  // hands out, without those that an entry of any kind already stands under. As of the
  // last scan (open_area), and, for what no scan counts, as of now.
  std::vector<std::int32_t> free_numbers();

  // True when `number` is 1 to 31999 and marked in the bitmap.
  bool is_used(std::int32_t number) const;
  // Outcome of the last begin_message or open_message: 0, or 200 (no such message),
  // 1000 (the file could not be opened) or 1001 (no temporary file could be made).
  std::uint16_t status() const;

 private:
  // Writes through the window of the open file, little-endian.
  void write_byte_at(std::int32_t pos, std::uint8_t byte);
  void write_word_at(std::int32_t pos, std::uint16_t value);
  void write_long_at(std::int32_t pos, std::uint32_t value);
  // The text's bytes, then a byte 0.
  void write_cstring_at(std::int32_t pos, const Text& text);
  // The byte of the open file at `pos`; 0 when there is none.
  std::uint8_t byte_at(std::int32_t pos);
  // Closes and deletes the temporary file of the message being written.
  void discard_temp();
  // A control line always starts a line: ends an unfinished line first.
  void line_start();
  void set_attribute(std::uint16_t bit, bool on);
  bool test_attribute(std::uint16_t bit);
  // Rebuilds the bitmap of used numbers from the directory, and removes the temporary files
  // that the same reading found and that runs killed long ago left behind.
  void scan_area();
  void remove_stale_temporary_files(const std::vector<std::string>& names);
  void mark_used(std::int32_t number);
  void unmark_used(std::int32_t number);
  // Whether a file of message `number` exists, in any letter case.
  bool message_exists(std::int32_t number);
  // One above the highest number, rescanning once when that file has appeared.
  std::int32_t choose_number();
  // The lowest number a new message may get.
  std::int32_t lowest_number() const;
  // Whether anything stands in the way of storing message `number`: an entry of any kind
  // under its name in any letter case (or, as far as the directory is followed, another
  // message file of that number).
  bool number_taken(std::int32_t number);
  // After the message was renamed to `number`: whether another entry of that number stands
  // beside it.
  bool number_shared(std::int32_t number);
  // Renames the temporary file to the first number from `first` on that nothing stands in
  // the way of, up to the highest a scan hands out; never replaces anything, and never
  // leaves the message under a number that something else holds in other letter case.
  // Returns 0 with `stored` set, kNoFreeNumber, or the system's code; on failure the
  // message is in its temporary file again.
  std::uint16_t store_under_free_number(std::int32_t first, std::int32_t& stored);
  // Moves the message from `from` back to its temporary name after a failed store and
  // returns `code` (or the code of a failed move).
  std::uint16_t give_back(const Text& from, std::uint16_t code);
  // The full name of message `number` (lower case, as tossers on Unix expect).
  Text message_name(std::int32_t number) const;
  // Opens the directory's handle when it is not open yet; the handle (not open when the
  // directory could not be opened).
  DirHandle open_directory();
  void close_directory();
  // The name of `leaf` in the directory: through the handle when it is open, else through
  // the path. dir_name() is the directory itself in the same way.
  Text in_dir(std::string_view leaf) const;
  std::string_view dir_name() const;

  FileSystem& fs_;
  const Clock& clock_;
  UsedNumbersCache* cache_;
  std::unique_ptr<MsgDirData> data_;
};

}  // namespace pellmor
