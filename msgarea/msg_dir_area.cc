// A directory message area: its directory, walking and deleting messages by number, and
// the last-read file. Writing is in msg_dir_area_writing.cc, the scan and numbering in
// msg_dir_area_numbering.cc, reading in msg_dir_area_reading.cc.
#include "msgarea/msg_dir_area.h"

#include <algorithm>
#include <string>

#include "files/file_system.h"
#include "files/file_utils.h"
#include "ftn/text_utils.h"
#include "msgarea/used_numbers_cache.h"

namespace pellmor {

namespace {

constexpr std::string_view kLastReadName = "LastRead";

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
  // A directory whose reported changes are followed is still the directory that was read.
  if (cache_ != nullptr && !data_->path_too_long && cache_->following(data_->area_path.view())) {
    return 0;
  }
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

// --- Walking and managing messages ---------------------------------------------------

std::int32_t MsgDirArea::get_msg_number() { return data_->msg_number; }
std::int32_t MsgDirArea::current_number() { return get_msg_number(); }
void MsgDirArea::set_msg_number(std::int32_t number) { data_->msg_number = number; }

void MsgDirArea::seek_number(std::int32_t number) {
  data_->msg_number = number - 1;
  seek_next();
}

void MsgDirArea::seek_next() {
  for (std::int32_t n = std::max(data_->msg_number, 0) + 1; n <= MsgDirData::kHighestScanned; ++n) {
    if (is_used(n)) {
      data_->msg_number = n;
      return;
    }
  }
  data_->msg_number = 0;
}

void MsgDirArea::seek_prev() {
  for (std::int32_t n = std::min(data_->msg_number - 1, MsgDirData::kHighestScanned); n >= 1; --n) {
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
  unmark_used(data_->msg_number);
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

}  // namespace pellmor
