/*
 * Finds the files that stand beside a typed list name by going through its directory and matching
 * the entries against a base name and a day ending. One search picks a single newest list, the
 * other gathers the differences. Both share the name splitting and the matching, and keep nothing
 * between calls.
 */
#include "converter/newest_list.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "files/file_system.h"
#include "files/io_error.h"

namespace pellmor {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `entry` is `base` (in any letter case) followed by a dot and a day number: three
// digits, or Z (a ZIP archive) or A (an ARC archive) and its last two digits.
bool is_numbered(std::string_view entry, std::string_view base) {
  // The length is checked first, so that the dot and the three day characters can be indexed:
  // NODELIST.Z35 has 8 + 4 = 12 characters.
  if (entry.size() != base.size() + 4 || entry[base.size()] != '.') return false;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (upper(entry[i]) != upper(base[i])) return false;
  }
  const std::string_view day = entry.substr(base.size() + 1);
  const char packed = upper(day[0]);
  return (is_digit(day[0]) || packed == 'Z' || packed == 'A') && is_digit(day[1]) &&
         is_digit(day[2]);
}

void split_name(const std::string& name, std::string& directory, std::string& base) {
  const std::size_t slash = name.rfind('/');
  directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  base = name.substr(directory.size());
}

}  // namespace

std::optional<std::string> newest_numbered_list(FileSystem& fs, const std::string& name) {
  FileStat st;
  // Just a plain "not found" starts the search; a name that exists, or whose stat fails in another
  // way, is left as typed.
  if (fs.stat(name, st) != io_code::file_not_found) return std::nullopt;
  std::string directory;
  std::string base;
  split_name(name, directory, base);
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
    // An archive's day has only its last two digits; of equal times, a list of the full
    // number comes first.
    std::string day(entry.name.substr(base.size() + 1));
    // A blank sorts below the digits, so at equal times NODELIST.Z35 counts as " 35" and loses to
    // "135".
    if (!is_digit(day[0])) day[0] = ' ';
    if (!newest || found.mtime > newest_time || (found.mtime == newest_time && day > newest_day)) {
      newest = candidate;
      newest_time = found.mtime;
      newest_day = day;
    }
    return true;
  });
  return newest;
}

std::uint16_t numbered_differences(FileSystem& fs, const std::string& name,
                                   std::vector<std::string>& found) {
  found.clear();
  std::string directory;
  std::string base;
  split_name(name, directory, base);
  constexpr std::string_view kList = "LIST";
  // Keeps the subtractions below from wrapping round on a base name shorter than four characters.
  if (base.size() < kList.size()) return io_code::ok;
  for (std::size_t i = 0; i < kList.size(); ++i) {
    if (upper(base[base.size() - kList.size() + i]) != kList[i]) return io_code::ok;
  }
  base.replace(base.size() - kList.size(), kList.size(), "DIFF");
  const std::uint16_t code = fs.list_dir(directory, [&](const DirEntry& entry) {
    if (is_numbered(entry.name, base)) found.push_back(directory + std::string(entry.name));
    return true;
  });
  // Byte order puts digits before A and Z, and capitals before small letters, whatever order the
  // directory gave.
  std::sort(found.begin(), found.end());
  return code;
}

}  // namespace pellmor
