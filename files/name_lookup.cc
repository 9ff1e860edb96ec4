#include "files/name_lookup.h"

#include <cstddef>
#include <vector>

namespace pellmor {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_letter(char c) { return lower(c) != upper(c); }

bool acceptable(EntryType type, bool accept_directories) {
  return type == EntryType::regular || (accept_directories && type == EntryType::directory);
}

bool stat_acceptable(FileSystem& fs, const std::string& name, bool accept_directories,
                     FileStat& st) {
  return fs.stat(name, st) == 0 && acceptable(st.type, accept_directories);
}

// Tries every letter-case variant of `base` other than the exact one: all lower case
// first (the form this system writes), then all upper case, then the mixed forms.
bool find_by_variants(FileSystem& fs, std::string_view dir, std::string_view base,
                      bool accept_directories, std::string& found, FileStat& st) {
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
    if (std::string_view(variant).substr(dir.size()) == base) continue;  // tried already
    if (stat_acceptable(fs, variant, accept_directories, st)) {
      found = std::move(variant);
      return true;
    }
  }
  return false;
}

bool find_by_listing(FileSystem& fs, std::string_view dir, std::string_view base,
                     bool accept_directories, std::string& found, FileStat& st) {
  bool ok = false;
  std::string candidate;
  fs.list_dir(dir, [&](const DirEntry& entry) {
    if (entry.name == base || !equals_ignoring_case(entry.name, base)) return true;
    if (entry.type != EntryType::unknown && !acceptable(entry.type, accept_directories)) {
      return true;
    }
    candidate.assign(dir);
    candidate.append(entry.name);
    ok = stat_acceptable(fs, candidate, accept_directories, st);
    return !ok;
  });
  if (ok) found = std::move(candidate);
  return ok;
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
                FileStat& st) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::string exact(name);
  if (stat_acceptable(fs, exact, accept_directories, st)) {
    found = exact;
    return true;
  }
  const std::size_t slash = name.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? "" : name.substr(0, slash + 1);
  const std::string_view base = name.substr(dir.size());
  if (base.empty() || base == "." || base == "..") return false;

  int letters = 0;
  for (char c : base) letters += is_letter(c) ? 1 : 0;
  if (letters == 0) return false;  // the exact name was the only form
  if (letters <= max_case_variant_letters) {
    return find_by_variants(fs, dir, base, accept_directories, found, st);
  }
  return find_by_listing(fs, dir, base, accept_directories, found, st);
}

std::string find_file_name(FileSystem& fs, std::string_view name) {
  std::string found;
  FileStat st;
  if (!find_entry(fs, name, false, found, st)) return {};
  return found;
}

}  // namespace pellmor
