// A directory message area: its directory, walking and deleting messages by number, and
// the last-read file. Writing is in msg_dir_area_writing.cc, the scan and numbering in
// msg_dir_area_numbering.cc, reading in msg_dir_area_reading.cc.
#include "msgarea/msg_dir_area.h"

#include <algorithm>
#include <string>

#include "files/file_system.h"
#include "files/file_utils.h"
#include "files/io_error.h"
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
  close_directory();
}

// --- Directory ---------------------------------------------------------------------

void MsgDirArea::set_area_path(const Text& path) {
  // A longer directory is refused rather than cut: cut, it would name another directory.
  const Text directory = strip_trailing(path, kPathSeparator);
  close_directory();
  data_->path_too_long = directory.size() > kMaxPathLength;
  data_->area_path = path.first(kMaxPathLength);
  add_backslash(data_->area_path);
}

DirHandle MsgDirArea::open_directory() {
  MsgDirData& d = *data_;
  if (d.dir.is_open() || d.path_too_long) return d.dir;
  if (fs_.open_dir(d.area_path.view(), d.dir) != io_code::ok) d.dir = DirHandle();
  d.file.set_directory(d.dir);
  if (cache_ != nullptr) cache_->use_directory(d.dir);
  return d.dir;
}

void MsgDirArea::close_directory() {
  MsgDirData& d = *data_;
  if (!d.dir.is_open()) return;
  // Names are looked up through the path again, by the cache too: this handle's number may
  // soon stand for another directory.
  d.file.set_directory(DirHandle());
  if (cache_ != nullptr) cache_->release_directory(d.dir);
  fs_.close_dir(d.dir);
  d.dir = DirHandle();
}

Text MsgDirArea::in_dir(std::string_view leaf) const {
  return data_->dir.is_open() ? Text(leaf) : data_->area_path + Text(leaf);
}

std::string_view MsgDirArea::dir_name() const {
  return data_->dir.is_open() ? std::string_view() : data_->area_path.view();
}

std::uint16_t MsgDirArea::open_area() {
  const bool opened_before = data_->dir.is_open();
  open_directory();
  scan_area();
  // The directory opened before may have been removed since; while it is held open, its
  // change reports do not tell so.
  if (opened_before) return area_exists() ? 0 : 500;
  // A directory whose reported changes are followed is still the directory that was read.
  if (cache_ != nullptr && !data_->path_too_long && cache_->following(dir_name())) {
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
  if (data_->dir.is_open()) {
    // The directory that was opened, wherever its path leads now, unless it was removed.
    FileStat st;
    return fs_.stat_at(data_->dir, ".", st) == io_code::ok && st.type == EntryType::directory &&
           st.links > 0;
  }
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
  const DirHandle at = open_directory();
  return !file_exists(fs_, in_dir((int_text(data_->msg_number) + ".MSG").view()).view(), at);
}

void MsgDirArea::delete_message() {
  if (data_->reading && data_->file.close_file()) data_->reading = false;
  const DirHandle at = open_directory();
  delete_file(fs_, in_dir((int_text(data_->msg_number) + ".MSG").view()).view(), at);
  unmark_used(data_->msg_number);
}

bool MsgDirArea::reserved_check_3() { return true; }
std::uint16_t MsgDirArea::reserved_code() { return 0; }
void MsgDirArea::reserved_action() {}
void MsgDirArea::set_mail_kind(std::uint8_t kind) { data_->mail_kind = kind; }

// --- Last-read file ----------------------------------------------------------------

std::int32_t MsgDirArea::get_last_read(std::int32_t index) {
  const DirHandle at = open_directory();
  const std::string name = in_dir(kLastReadName).str();
  const std::int64_t end = 2 * (std::int64_t{index} + 1);
  if (index < 0 || end > named_file_size(fs_, name, at)) return 0;
  std::uint8_t entry[2];
  if (read_file_at(fs_, name, entry, 2, 2 * index, at) != 0) return 0;
  return entry[0] | (entry[1] << 8);
}

void MsgDirArea::set_last_read(std::int32_t index, std::int32_t value) {
  const DirHandle at = open_directory();
  const std::string name = in_dir(kLastReadName).str();
  const std::int64_t end = 2 * (std::int64_t{index} + 1);
  if (index < 0 || end > INT32_MAX) return;  // no such offset in the file
  if (end > named_file_size(fs_, name, at)) {
    grow_file(fs_, name, static_cast<std::int32_t>(end), at);
  }
  std::uint8_t entry[2];
  if (read_file_at(fs_, name, entry, 2, 2 * index, at) != 0) return;
  entry[0] = static_cast<std::uint8_t>(value & 0xFF);
  entry[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  write_file_at(fs_, name, entry, 2, 2 * index, at);
}

}  // namespace pellmor
