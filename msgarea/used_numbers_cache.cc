#include "msgarea/used_numbers_cache.h"

#include <algorithm>

#include "files/file_utils.h"
#include "files/io_error.h"
#include "files/name_lookup.h"
#include "ftn/text_utils.h"
#include "msgarea/msg_header.h"

namespace pellmor {

namespace {

std::string lower_case(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

}  // namespace

UsedNumbersCache::UsedNumbersCache(FileSystem& fs)
    : fs_(fs), names_per_number_(std::tuple_size_v<Bitmap> * 8, 0) {}

UsedNumbersCache::~UsedNumbersCache() { drop_watch(); }

void UsedNumbersCache::drop_watch() {
  if (watch_.is_open()) fs_.unwatch(watch_);
  watch_ = DirWatch();
  valid_ = false;
}

void UsedNumbersCache::fill(std::string_view dir, Bitmap& used) {
  if (!valid_ || dir != dir_ || !follow_changes()) rescan(dir);
  used = used_;
  // Without a watch nothing can be followed: the next fill reads the directory again.
  if (!watch_.is_open()) valid_ = false;
}

std::optional<bool> UsedNumbersCache::message_exists(std::string_view dir, std::int32_t number) {
  if (!valid_ || dir != dir_ || !watch_.is_open() ||
      message_file_number(std::to_string(number)) == 0) {
    return std::nullopt;
  }
  if (!follow_changes()) return std::nullopt;
  return lower_case_names_.count(std::to_string(number) + ".msg") > 0;
}

bool UsedNumbersCache::follow_changes() {
  if (!watch_.is_open()) return false;
  bool complete = true;
  std::vector<std::string> changed;
  const std::uint16_t code = fs_.read_dir_changes(
      watch_, [&](std::string_view name) { changed.emplace_back(name); }, complete);
  if (code != io_code::ok || !complete) {
    drop_watch();
    return false;
  }
  for (const std::string& name : changed) update(name);
  return true;
}

void UsedNumbersCache::rescan(std::string_view dir) {
  drop_watch();
  names_.clear();
  lower_case_names_.clear();
  std::fill(names_per_number_.begin(), names_per_number_.end(), 0);
  used_.fill(0);
  dir_.assign(dir);
  // The watch starts before the listing, so a change made while the directory is read
  // is reported afterwards and brought up to date then.
  if (fs_.watch_dir(dir, watch_) != io_code::ok) watch_ = DirWatch();
  list_message_files(fs_, dir, [this](std::string_view name) {
    if (const std::int32_t number = message_file_number(name)) add(std::string(name), number);
  });
  valid_ = true;
}

void UsedNumbersCache::add(const std::string& name, std::int32_t number) {
  if (!names_.emplace(name, number).second) return;
  ++lower_case_names_[lower_case(name)];
  if (names_per_number_[number]++ == 0) used_[number / 8] |= std::uint8_t(1u << (number % 8));
}

void UsedNumbersCache::remove(std::unordered_map<std::string, std::int32_t>::iterator entry) {
  const std::int32_t number = entry->second;
  const auto lower = lower_case_names_.find(lower_case(entry->first));
  if (--lower->second == 0) lower_case_names_.erase(lower);
  if (--names_per_number_[number] == 0) used_[number / 8] &= std::uint8_t(~(1u << (number % 8)));
  names_.erase(entry);
}

void UsedNumbersCache::update(const std::string& name) {
  if (const auto it = names_.find(name); it != names_.end()) remove(it);
  if (!is_message_name(name)) return;  // temporary files and the like
  const std::int32_t number = message_file_number(name);
  if (number == 0) return;
  FileStat st;
  const bool separator = dir_.empty() || dir_.back() == '/';
  if (fs_.stat(separator ? dir_ + name : dir_ + "/" + name, st) == io_code::ok &&
      st.type == EntryType::regular) {
    add(name, number);
  }
}

}  // namespace pellmor
