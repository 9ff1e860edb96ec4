// The numbers of a directory area: the scan of the directory, and the choice of the number
// under which a committed message is stored.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/file_utils.h"
#include "files/name_lookup.h"
#include "ftn/text_utils.h"
#include "ftn/utc_offset.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_header.h"
#include "msgarea/temporary_files.h"
#include "msgarea/used_numbers_cache.h"

namespace pellmor {

namespace {

// N for a name "N.msg" as a commit writes it in any letter case (N without sign or leading
// zeros), else 0.
std::int32_t plain_message_number(std::string_view name) {
  constexpr std::string_view suffix = ".msg";
  if (!is_message_name(name) || name[0] == '0') return 0;
  const std::string_view digits = name.substr(0, name.size() - suffix.size());
  if (digits.size() > 5) return 0;
  std::int32_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

void MsgDirArea::scan_area() {
  data_->highest = 0;
  std::vector<std::string> temporary_names;
  if (data_->path_too_long) {
    data_->used.fill(0);
  } else if (cache_ != nullptr) {
    cache_->fill(dir_name(), data_->used);
    data_->highest = cache_->highest();
    temporary_names = cache_->take_temporary_names();
  } else {
    data_->used.fill(0);
    list_message_files(
        fs_, dir_name(),
        [this](std::string_view name) {
          if (const std::int32_t number = message_file_number(name)) mark_used(number);
        },
        [&](std::string_view name) {
          if (is_temporary_message_name(name)) temporary_names.emplace_back(name);
        },
        data_->dir);
  }
  remove_stale_temporary_files(temporary_names);
}

void MsgDirArea::remove_stale_temporary_files(const std::vector<std::string>& names) {
  if (names.empty()) return;
  const std::optional<std::int64_t> now = unix_time(clock_.now());
  if (!now) return;
  for (const std::string& name : names) remove_if_stale(fs_, dir_name(), name, *now, data_->dir);
}

void MsgDirArea::mark_used(std::int32_t number) {
  if (number < 0 || number > MsgDirData::kHighestBit) return;
  data_->used[number / 8] |= static_cast<std::uint8_t>(1u << (number % 8));
  data_->highest = std::max(data_->highest, number);
}

void MsgDirArea::unmark_used(std::int32_t number) {
  if (number < 0 || number > MsgDirData::kHighestBit) return;
  data_->used[number / 8] &= static_cast<std::uint8_t>(~(1u << (number % 8)));
  // The highest number goes down to the next one marked.
  while (data_->highest > 0 && !((data_->used[data_->highest / 8] >> (data_->highest % 8)) & 1)) {
    --data_->highest;
  }
}

bool MsgDirArea::is_used(std::int32_t number) const {
  if (number < 1 || number > MsgDirData::kHighestScanned) return false;
  return (data_->used[number / 8] >> (number % 8)) & 1;
}

std::int32_t MsgDirArea::highest_number() { return data_->highest; }

std::int32_t MsgDirArea::count_messages() {
  std::int32_t count = 0;
  for (std::uint8_t byte : data_->used) count += std::popcount(byte);
  return count;
}

Text MsgDirArea::message_name(std::int32_t number) const {
  return in_dir((int_text(number) + ".msg").view());
}

bool MsgDirArea::message_exists(std::int32_t number) {
  // The cache follows the directory as the system reports its changes; where it cannot
  // say, the directory is asked.
  if (cache_ != nullptr) {
    if (const auto known = cache_->message_exists(dir_name(), number)) return *known;
  }
  return file_exists(fs_, message_name(number).view(), data_->dir);
}

void MsgDirArea::set_high_water(bool on) { data_->high_water = on; }

std::int32_t MsgDirArea::lowest_number() const { return data_->high_water ? 2 : 1; }

std::int32_t MsgDirArea::choose_number() {
  const std::int32_t lowest = lowest_number();
  if (cache_ != nullptr && !data_->path_too_long) {
    if (cache_->fill_as_known(dir_name(), data_->used)) {
      // The cache took in the directory's reported changes moments ago (at the scan, or at
      // the look after the previous commit's rename): its numbers, others' messages and
      // deletions included, are the directory's as a fresh scan would find them, so an
      // area kept for many messages numbers each one above the highest present. A file
      // stored at the number since that look is met by the rename and the next number is
      // tried; a name of the number in other letter case by the look after the rename.
      data_->highest = cache_->highest();
    } else {
      // The changes are no longer followed (reports were lost, or the directory cannot be
      // watched): the directory is read again, as opening the area afresh would.
      scan_area();
    }
    return std::max(highest_number() + 1, lowest);
  }
  std::int32_t number = std::max(highest_number() + 1, lowest);
  if (message_exists(number)) {
    // Another program stored a message since the scan: look once more.
    scan_area();
    number = std::max(highest_number() + 1, lowest);
  }
  return number;
}

std::vector<std::int32_t> MsgDirArea::free_numbers() {
  const std::int32_t first = std::max(highest_number() + 1, lowest_number());
  std::vector<bool> taken(
      static_cast<std::size_t>(std::max(MsgDirData::kLastNumber - first + 1, 0)));
  if (cache_ != nullptr && cache_->following(data_->area_path.view())) {
    for (std::int32_t number = first; number <= MsgDirData::kLastNumber; ++number) {
      taken[number - first] = number_taken(number);
    }
  } else if (!taken.empty()) {
    // One reading of the directory instead of a look for every number: above the highest
    // only entries that a scan does not count can stand (directories, links, FIFOs,
    // 32000.msg), and a commit skips them.
    fs_.list_dir(data_->area_path.view(), [&](const DirEntry& entry) {
      const std::int32_t number = plain_message_number(entry.name);
      if (number >= first && number <= MsgDirData::kLastNumber) taken[number - first] = true;
      return true;
    });
  }
  std::vector<std::int32_t> numbers;
  for (std::int32_t number = first; number <= MsgDirData::kLastNumber; ++number) {
    if (!taken[number - first]) numbers.push_back(number);
  }
  return numbers;
}

bool MsgDirArea::number_taken(std::int32_t number) {
  if (cache_ != nullptr) {
    // As of the last read of the reported changes (the scan, or a look after a rename).
    if (const auto entries = cache_->entries_for(dir_name(), number, false)) {
      return *entries > 0;
    }
  }
  const Text name = message_name(number);
  return entry_exists(fs_, name.view(), data_->dir) ||
         other_case_entry_exists(fs_, name.view(), data_->dir);
}

bool MsgDirArea::number_shared(std::int32_t number) {
  if (cache_ != nullptr) {
    // The reports tell every name made before this look, the one just renamed included.
    if (const auto entries = cache_->entries_for(dir_name(), number, true)) {
      return *entries > 1;
    }
  }
  return other_case_entry_exists(fs_, message_name(number).view(), data_->dir);
}

std::uint16_t MsgDirArea::store_under_free_number(std::int32_t first, std::int32_t& stored) {
  MsgDirData& d = *data_;
  // A number chosen beyond what a scan hands out (by commits of one area without a scan
  // between) is tried on its own.
  const std::int32_t last = std::max(first, MsgDirData::kLastNumber);
  Text from = d.temp_name;  // where the message is now
  for (std::int32_t number = first; number <= last; ++number) {
    if (number_taken(number)) continue;
    const Text to = message_name(number);
    const std::uint16_t code = fs_.rename_no_replace_at(d.dir, from.view(), to.view());
    if (code != 0) {
      // The name was taken since the look (the system says so, or, where it tells no
      // reason, the entry is there); anything else is a failure of its own. The entry may
      // be gone again by the look: another program can store a message and remove it.
      if (fs_.last_failure_errno() == EEXIST || entry_exists(fs_, to.view(), d.dir)) continue;
      return give_back(from, code);
    }
    if (cache_ != nullptr) cache_->renamed_here(int_text(number).str() + ".msg");
    // The rename refuses only the exact name. Another program may have stored the number in
    // other letter case between the look and the rename; then the message moves on at once,
    // before a reader is likely to have seen it, so that no number is held twice.
    if (!number_shared(number)) {
      stored = number;
      return 0;
    }
    from = to;
  }
  return give_back(from, kNoFreeNumber);
}

std::uint16_t MsgDirArea::give_back(const Text& from, std::uint16_t code) {
  if (from == data_->temp_name) return code;
  // The message stands under a number it shares: back to its temporary name, which is
  // deleted with the message. When even that fails, it stays where it is.
  const std::uint16_t back =
      fs_.rename_no_replace_at(data_->dir, from.view(), data_->temp_name.view());
  return back == 0 ? code : back;
}

}  // namespace pellmor
