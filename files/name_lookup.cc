#include "files/name_lookup.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace pellmor {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_letter(char c) { return lower(c) != upper(c); }

bool acceptable(EntryType type, bool accept_directories) {
  return type == EntryType::regular || (accept_directories && type == EntryType::directory);
}

bool stat_acceptable(FileSystem& fs, DirHandle at, const std::string& name, bool accept_directories,
                     FileStat& st) {
  return fs.stat_at(at, name, st) == 0 && acceptable(st.type, accept_directories);
}

// Calls `probe` with every letter-case variant of `base` (prefixed by `dir`) other than
// the exact one: all lower case first (the form this system writes), then all upper case,
// then the mixed forms. Stops at the first variant the probe accepts and returns true.
bool try_variants(std::string_view dir, std::string_view base,
                  const std::function<bool(std::string&)>& probe) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (is_letter(base[i])) letters.push_back(i);
  }
  const unsigned all = (1u << letters.size()) - 1;
  std::vector<unsigned> masks = {0, all};
  for (unsigned mask = 1; mask < all; ++mask) masks.push_back(mask);
  std::string variant;
  for (std::size_t m = 0; m < masks.size(); ++m) {
    variant.assign(dir);
    variant.append(base);
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = variant[dir.size() + letters[bit]];
      c = (masks[m] >> bit & 1u) ? upper(c) : lower(c);
    }
    if (std::string_view(variant).substr(dir.size()) == base) continue;  // the exact name
    if (probe(variant)) return true;
  }
  return false;
}

// Calls `probe` with the full name of every directory entry whose name equals `base`
// without regard to letter case, other than `base` itself, and of a type `wanted` may
// accept (`unknown` is always offered); stops at the first the probe accepts.
bool try_listed_variants(FileSystem& fs, DirHandle at, std::string_view dir, std::string_view base,
                         const std::function<bool(EntryType)>& wanted,
                         const std::function<bool(std::string&)>& probe) {
  bool ok = false;
  std::string candidate;
  fs.list_dir_at(at, dir, [&](const DirEntry& entry) {
    if (entry.name == base || !equals_ignoring_case(entry.name, base)) return true;
    if (entry.type != EntryType::unknown && !wanted(entry.type)) return true;
    candidate.assign(dir);
    candidate.append(entry.name);
    ok = probe(candidate);
    return !ok;
  });
  return ok;
}

// Splits `name` into its directory part (with the final '/') and its last component; false
// when the last component cannot stand for a file.
bool split_name(std::string_view name, std::string_view& dir, std::string_view& base) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::size_t slash = name.rfind('/');
  dir = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
  base = name.substr(dir.size());
  return !base.empty() && base != "." && base != "..";
}

int letter_count(std::string_view base) {
  int letters = 0;
  for (char c : base) letters += is_letter(c) ? 1 : 0;
  return letters;
}

// Offers the other letter-case forms of `base` to `probe`: by trying each name when there
// are few, else from a listing of the directory.
bool try_other_cases(FileSystem& fs, DirHandle at, std::string_view dir, std::string_view base,
                     const std::function<bool(EntryType)>& wanted,
                     const std::function<bool(std::string&)>& probe) {
  const int letters = letter_count(base);
  if (letters == 0) return false;  // the exact name is the only form
  if (letters <= max_case_variant_letters) return try_variants(dir, base, probe);
  return try_listed_variants(fs, at, dir, base, wanted, probe);
}

}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_message_name(std::string_view name) {
  constexpr std::string_view suffix = ".msg";
  return name.size() > suffix.size() && name.front() != '.' &&
         equals_ignoring_case(name.substr(name.size() - suffix.size()), suffix);
}

bool find_entry(FileSystem& fs, std::string_view name, bool accept_directories, std::string& found,
                FileStat& st, DirHandle at) {
  std::string_view dir, base;
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::string exact(name);
  if (stat_acceptable(fs, at, exact, accept_directories, st)) {
    found = exact;
    return true;
  }
  if (!split_name(name, dir, base)) return false;
  return try_other_cases(
      fs, at, dir, base, [&](EntryType type) { return acceptable(type, accept_directories); },
      [&](std::string& variant) {
        if (!stat_acceptable(fs, at, variant, accept_directories, st)) return false;
        found = std::move(variant);
        return true;
      });
}

bool entry_exists(FileSystem& fs, std::string_view name, DirHandle at) {
  FileStat st;
  return name.find('\0') == std::string_view::npos && !name.empty() &&
         fs.lstat_at(at, name, st) == 0;
}

bool other_case_entry_exists(FileSystem& fs, std::string_view name, DirHandle at) {
  std::string_view dir, base;
  if (!split_name(name, dir, base)) return false;
  FileStat st;
  return try_other_cases(
      fs, at, dir, base, [](EntryType) { return true; },
      [&](std::string& variant) { return fs.lstat_at(at, variant, st) == 0; });
}

std::string find_file_name(FileSystem& fs, std::string_view name, DirHandle at) {
  std::string found;
  FileStat st;
  if (!find_entry(fs, name, false, found, st, at)) return {};
  return found;
}

}  // namespace pellmor
