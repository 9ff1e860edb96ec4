#include "msgarea/used_numbers_cache.h"

#include <algorithm>

#include "files/file_utils.h"
#include "files/io_error.h"
#include "files/name_lookup.h"
#include "ftn/text_utils.h"
#include "msgarea/msg_header.h"
#include "msgarea/temporary_files.h"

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

bool UsedNumbersCache::following(std::string_view dir) const {
  return valid_ && dir == dir_ && watch_.is_open();
}

std::optional<bool> UsedNumbersCache::message_exists(std::string_view dir, std::int32_t number) {
  if (!following(dir) || message_file_number(std::to_string(number)) == 0) return std::nullopt;
  if (!follow_changes()) return std::nullopt;
  const auto names = lower_case_names_.find(std::to_string(number) + ".msg");
  return names != lower_case_names_.end() && names->second.counted > 0;
}

std::optional<int> UsedNumbersCache::entries_for(std::string_view dir, std::int32_t number,
                                                 bool read_changes) {
  if (!following(dir) || (read_changes && !follow_changes())) return std::nullopt;
  int count = 0;
  if (const auto names = lower_case_names_.find(std::to_string(number) + ".msg");
      names != lower_case_names_.end()) {
    // Counted names of this form are counted once more below, with the other names of
    // the number.
    count = names->second.all - names->second.counted;
  }
  if (number >= 1 && static_cast<std::size_t>(number) < names_per_number_.size()) {
    count += names_per_number_[number];
  }
  return count;
}

void UsedNumbersCache::renamed_here(std::string_view name) { own_rename_.assign(name); }

bool UsedNumbersCache::follow_changes() {
  if (!watch_.is_open()) return false;
  bool complete = true;
  changed_.clear();
  const std::uint16_t code = fs_.read_dir_changes(
      watch_, [&](std::string_view name) { changed_.emplace_back(name); }, complete);
  if (code != io_code::ok || !complete) {
    drop_watch();
    return false;
  }
  // The caller's own rename, reported once and nothing else about that name: what stands
  // there is the file it renamed.
  const bool own_alone =
      !own_rename_.empty() && std::count(changed_.begin(), changed_.end(), own_rename_) == 1;
  for (const std::string& name : changed_) update(name, own_alone && name == own_rename_);
  own_rename_.clear();
  return true;
}

void UsedNumbersCache::rescan(std::string_view dir) {
  drop_watch();
  entries_.clear();
  lower_case_names_.clear();
  std::fill(names_per_number_.begin(), names_per_number_.end(), 0);
  used_.fill(0);
  highest_ = 0;
  own_rename_.clear();
  dir_.assign(dir);
  // The watch starts before the listing, so a change made while the directory is read
  // is reported afterwards and brought up to date then.
  if (fs_.watch_dir(dir, watch_) != io_code::ok) watch_ = DirWatch();
  const std::string prefix = dir_.empty() || dir_.back() == '/' ? dir_ : dir_ + "/";
  std::string path;
  temporary_names_.clear();
  fs_.list_dir(dir, [&](const DirEntry& entry) {
    if (!is_message_name(entry.name)) {
      if (is_temporary_message_name(entry.name)) temporary_names_.emplace_back(entry.name);
      return true;
    }
    EntryType type = entry.type;
    if (type == EntryType::unknown) {
      path = prefix;
      path.append(entry.name);
      FileStat st;
      type = fs_.stat(path, st) == io_code::ok ? st.type : EntryType::other;
    }
    add(std::string(entry.name), type == EntryType::regular);
    return true;
  });
  valid_ = true;
}

void UsedNumbersCache::add(const std::string& name, bool regular) {
  const std::int32_t number = regular ? message_file_number(name) : 0;
  if (!entries_.emplace(name, Entry{number}).second) return;
  Names& names = lower_case_names_[lower_case(name)];
  ++names.all;
  if (number == 0) return;
  ++names.counted;
  if (names_per_number_[number]++ == 0) {
    used_[number / 8] |= std::uint8_t(1u << (number % 8));
    highest_ = std::max(highest_, number);
  }
}

void UsedNumbersCache::remove(std::unordered_map<std::string, Entry>::iterator entry) {
  const std::int32_t number = entry->second.number;
  const auto names = lower_case_names_.find(lower_case(entry->first));
  --names->second.all;
  if (number != 0) --names->second.counted;
  if (names->second.all == 0) lower_case_names_.erase(names);
  entries_.erase(entry);
  if (number != 0 && --names_per_number_[number] == 0) {
    used_[number / 8] &= std::uint8_t(~(1u << (number % 8)));
    if (number == highest_) lower_highest();
  }
}

void UsedNumbersCache::lower_highest() {
  while (highest_ > 0 && names_per_number_[highest_] == 0) --highest_;
}

void UsedNumbersCache::update(const std::string& name, bool own) {
  if (const auto it = entries_.find(name); it != entries_.end()) remove(it);
  if (!is_message_name(name)) return;  // temporary files and the like
  if (own) {
    add(name, true);
    return;
  }
  const std::string path = dir_.empty() || dir_.back() == '/' ? dir_ + name : dir_ + "/" + name;
  FileStat st;
  if (fs_.lstat(path, st) != io_code::ok) return;  // gone again
  EntryType type = st.type;
  if (type == EntryType::unknown) type = fs_.stat(path, st) == io_code::ok ? st.type : type;
  add(name, type == EntryType::regular);
}

}  // namespace pellmor
