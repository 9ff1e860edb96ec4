#include "msgarea/used_numbers_cache.h"

#include <algorithm>
#include <bit>

#include "files/file_utils.h"
#include "files/io_error.h"
#include "files/name_lookup.h"
#include "ftn/text_utils.h"
#include "msgarea/msg_dir_data.h"
#include "msgarea/msg_header.h"
#include "msgarea/temporary_files.h"

namespace pellmor {

namespace {

// The numbers a commit may ask about: up to the last bit of a message area's bitmap.
constexpr std::size_t kTableSize = std::tuple_size_v<UsedNumbersCache::Bitmap> * 8;

// For a usual name "N.msg" (N in 1 to kTableSize - 1, written without sign or leading
// zeros, ".msg" in any letter case): N and the bit of its letter-case form.
bool usual_name(std::string_view name, std::int32_t& number, std::uint8_t& form) {
  if (name.size() < 5 || name.size() > 9 || name[0] == '0') return false;
  const std::size_t dot = name.size() - 4;
  if (name[dot] != '.') return false;
  std::int32_t value = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    value = value * 10 + (name[i] - '0');
  }
  if (value < 1 || static_cast<std::size_t>(value) >= kTableSize) return false;
  std::uint8_t bits = 0;
  const char letters[3] = {'m', 's', 'g'};
  for (int i = 0; i < 3; ++i) {
    const char c = name[dot + 1 + i];
    if (c == letters[i] - 32) {
      bits |= static_cast<std::uint8_t>(1u << i);
    } else if (c != letters[i]) {
      return false;
    }
  }
  number = value;
  form = static_cast<std::uint8_t>(1u << bits);
  return true;
}

}  // namespace

UsedNumbersCache::UsedNumbersCache(FileSystem& fs)
    : fs_(fs),
      forms_(kTableSize, 0),
      counted_forms_(kTableSize, 0),
      names_per_number_(kTableSize, 0) {}

UsedNumbersCache::~UsedNumbersCache() { drop_watch(); }

void UsedNumbersCache::drop_watch() {
  if (watch_.is_open()) fs_.unwatch(watch_);
  watch_ = DirWatch();
  valid_ = false;
  // The file's reports went with the watch: from now on it counts as changed.
  file_changed_ = true;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> UsedNumbersCache::identity_of(DirHandle at) {
  FileStat st;
  if (!at.is_open() || fs_.stat_at(at, ".", st) != io_code::ok) return std::nullopt;
  return std::make_pair(st.device, st.inode);
}

void UsedNumbersCache::use_directory(DirHandle at) {
  if (at.fd == at_.fd && !released_) return;
  const bool same = valid_ && released_ && identity_ && identity_of(at) == identity_;
  if (!same) drop_watch();
  at_ = at;
  released_ = false;
}

void UsedNumbersCache::release_directory(DirHandle at) {
  if (at.fd != at_.fd || !at.is_open() || released_) return;
  // Told apart from other directories only when a handle of one comes next.
  identity_ = valid_ ? identity_of(at) : std::nullopt;
  at_ = DirHandle();
  released_ = true;
}

std::string UsedNumbersCache::path_of(std::string_view name) const {
  std::string path = dir_;
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(name);
  return path;
}

bool UsedNumbersCache::follow_file(std::string_view name) {
  file_followed_ = watch_.is_open() && fs_.watch_file_too(watch_, name) == io_code::ok;
  file_changed_ = false;
  return file_followed_;
}

void UsedNumbersCache::fill(std::string_view dir, Bitmap& used) {
  if (!valid_ || released_ || dir != dir_ || !follow_changes()) rescan(dir);
  used = used_;
  // Without a watch nothing can be followed: the next fill reads the directory again.
  if (!watch_.is_open()) valid_ = false;
}

bool UsedNumbersCache::fill_as_known(std::string_view dir, Bitmap& used) {
  if (!following(dir)) return false;
  used = used_;
  return true;
}

bool UsedNumbersCache::following(std::string_view dir) const {
  return valid_ && !released_ && dir == dir_ && watch_.is_open();
}

std::optional<bool> UsedNumbersCache::message_exists(std::string_view dir, std::int32_t number) {
  if (!following(dir) || message_file_number(std::to_string(number)) == 0) return std::nullopt;
  if (!follow_changes()) return std::nullopt;
  return counted_forms_[number] != 0;
}

std::optional<int> UsedNumbersCache::entries_for(std::string_view dir, std::int32_t number,
                                                 bool read_changes) {
  if (!following(dir) || (read_changes && !follow_changes())) return std::nullopt;
  if (number < 1 || static_cast<std::size_t>(number) >= kTableSize) return std::nullopt;
  // Every form of "N.msg", and the other names a scan counts as N.
  return std::popcount(forms_[number]) + names_per_number_[number] -
         std::popcount(counted_forms_[number]);
}

void UsedNumbersCache::renamed_here(std::string_view name) { own_rename_.assign(name); }

bool UsedNumbersCache::follow_changes() {
  if (!watch_.is_open()) return false;
  bool complete = true;
  changed_.clear();
  const std::uint16_t code = fs_.read_dir_changes(
      watch_,
      [&](std::string_view name) {
        if (name.empty()) file_changed_ = true;  // the followed file, or lost reports
        // Only names like a message are kept track of (temporary files come and go).
        if (is_message_name(name)) changed_.emplace_back(name);
      },
      complete);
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
  std::fill(forms_.begin(), forms_.end(), 0);
  std::fill(counted_forms_.begin(), counted_forms_.end(), 0);
  other_names_.clear();
  std::fill(names_per_number_.begin(), names_per_number_.end(), 0);
  used_.fill(0);
  highest_ = 0;
  own_rename_.clear();
  dir_.assign(dir);
  released_ = false;
  // The watch starts before the listing, so a change made while the directory is read
  // is reported afterwards and brought up to date then.
  if (fs_.watch_dir_at(at_, dir, watch_) != io_code::ok) watch_ = DirWatch();
  temporary_names_.clear();
  fs_.list_dir_at(at_, dir, [&](const DirEntry& entry) {
    if (!is_message_name(entry.name)) {
      if (is_temporary_message_name(entry.name)) temporary_names_.emplace_back(entry.name);
      return true;
    }
    EntryType type = entry.type;
    if (type == EntryType::unknown) {
      FileStat st;
      type = fs_.stat_at(at_, path_of(entry.name), st) == io_code::ok ? st.type : EntryType::other;
    }
    add(entry.name, type == EntryType::regular);
    return true;
  });
  valid_ = true;
}

bool UsedNumbersCache::add(std::string_view name, bool regular) {
  std::int32_t number = 0;
  std::uint8_t form = 0;
  if (usual_name(name, number, form)) {
    if (forms_[number] & form) return false;
    forms_[number] |= form;
    if (!regular || number > MsgDirData::kHighestScanned) return true;
    counted_forms_[number] |= form;
  } else {
    number = regular ? message_file_number(name) : 0;
    if (!other_names_.emplace(name, number).second) return false;
    if (number == 0) return true;
  }
  count_number(number);
  return true;
}

void UsedNumbersCache::remove(std::string_view name) {
  std::int32_t number = 0;
  std::uint8_t form = 0;
  if (usual_name(name, number, form)) {
    if (!(forms_[number] & form)) return;
    forms_[number] &= static_cast<std::uint8_t>(~form);
    if (!(counted_forms_[number] & form)) return;
    counted_forms_[number] &= static_cast<std::uint8_t>(~form);
  } else {
    const auto it = other_names_.find(std::string(name));
    if (it == other_names_.end()) return;
    number = it->second;
    other_names_.erase(it);
    if (number == 0) return;
  }
  uncount_number(number);
}

void UsedNumbersCache::count_number(std::int32_t number) {
  if (names_per_number_[number]++ == 0) {
    used_[number / 8] |= std::uint8_t(1u << (number % 8));
    highest_ = std::max(highest_, number);
  }
}

void UsedNumbersCache::uncount_number(std::int32_t number) {
  if (--names_per_number_[number] != 0) return;
  used_[number / 8] &= std::uint8_t(~(1u << (number % 8)));
  while (highest_ > 0 && names_per_number_[highest_] == 0) --highest_;
}

void UsedNumbersCache::update(const std::string& name, bool own) {
  remove(name);
  if (own) {
    add(name, true);
    return;
  }
  const std::string path = path_of(name);
  FileStat st;
  if (fs_.lstat_at(at_, path, st) != io_code::ok) return;  // gone again
  EntryType type = st.type;
  if (type == EntryType::unknown) type = fs_.stat_at(at_, path, st) == io_code::ok ? st.type : type;
  add(name, type == EntryType::regular);
}

}  // namespace pellmor
