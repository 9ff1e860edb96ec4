#include "converter/newest_list.h"

#include <cstdint>
#include <string_view>

#include "files/file_system.h"
#include "files/io_error.h"

namespace pellmor {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `entry` is `base` (in any letter case) followed by a dot and three digits.
bool is_numbered(std::string_view entry, std::string_view base) {
  if (entry.size() != base.size() + 4 || entry[base.size()] != '.') return false;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (upper(entry[i]) != upper(base[i])) return false;
  }
  for (std::size_t i = base.size() + 1; i < entry.size(); ++i) {
    if (entry[i] < '0' || entry[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> newest_numbered_list(FileSystem& fs, const std::string& name) {
  FileStat st;
  if (fs.stat(name, st) != io_code::file_not_found) return std::nullopt;
  const std::size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = name.substr(directory.size());
  if (base.empty()) return std::nullopt;

  std::optional<std::string> newest;
  std::int64_t newest_time = 0;
  std::string newest_day;
  fs.list_dir(directory, [&](const DirEntry& entry) {
    if (!is_numbered(entry.name, base)) return true;
    const std::string candidate = directory + std::string(entry.name);
    FileStat found;
    if (fs.stat(candidate, found) != io_code::ok || found.type == EntryType::directory) {
      return true;
    }
    const std::string day(entry.name.substr(base.size() + 1));
    if (!newest || found.mtime > newest_time || (found.mtime == newest_time && day > newest_day)) {
      newest = candidate;
      newest_time = found.mtime;
      newest_day = day;
    }
    return true;
  });
  return newest;
}

}  // namespace pellmor
