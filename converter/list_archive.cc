/*
 * Tells a ZIP or ARC archive by its opening bytes and takes the list out of a ZIP held in memory.
 * archive_kind needs no library; unpack_list loads libarchive for the length of one call and goes
 * through the entries once, front to back. A sole regular file is the list whatever its name;
 * among several, the one named after the archive is, and failing that the names are returned.
 * Every failure except running out of memory comes back as a status with its reason in `fault`.
 */
#include "converter/list_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace pellmor {

namespace {

struct LibraryClose {
  void operator()(void* handle) const { dlclose(handle); }
};

// libarchive, opened when an archive is met. Linked to rollcall, it and the libraries it
// brings (libxml2, ICU) took about 10 ms at every start, archive or not: as much as
// converting a nodelist of a few megabytes.
class Libarchive {
 public:
  // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of an archive;
  // RTLD_LOCAL keeps the library's symbols out of later lookups by others.
  Libarchive() : handle_(dlopen(PELLMOR_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_ || !find(read_new, "archive_read_new") || !find(read_free, "archive_read_free") ||
        !find(support_format_zip, "archive_read_support_format_zip") ||
        !find(open_memory, "archive_read_open_memory") ||
        !find(next_header, "archive_read_next_header") || !find(read_data, "archive_read_data") ||
        !find(error_string, "archive_error_string") ||
        !find(entry_filetype, "archive_entry_filetype") ||
        !find(entry_pathname, "archive_entry_pathname")) {
      // Read before the handle is dropped, because dlclose may replace the message. The chain
      // above stops at the first failure, so the message is about that one.
      const char* why = dlerror();
      error_ = why != nullptr ? why : PELLMOR_LIBARCHIVE_SONAME " lacks a function";
      // A library with a function missing counts as not loaded. The pointers found so far are then
      // stale, so loaded() must be asked before any is used.
      handle_.reset();
    }
  }

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // decltype takes each signature from libarchive's headers without referring to the function
  // itself, so calls are type-checked and nothing has to be linked.
  decltype(&archive_read_new) read_new = nullptr;
  decltype(&archive_read_free) read_free = nullptr;
  decltype(&archive_read_support_format_zip) support_format_zip = nullptr;
  decltype(&archive_read_open_memory) open_memory = nullptr;
  decltype(&archive_read_next_header) next_header = nullptr;
  decltype(&archive_read_data) read_data = nullptr;
  decltype(&archive_error_string) error_string = nullptr;
  decltype(&archive_entry_filetype) entry_filetype = nullptr;
  decltype(&archive_entry_pathname) entry_pathname = nullptr;

 private:
  template <typename Function>
  bool find(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(handle_.get(), name));
    return function != nullptr;
  }

  std::unique_ptr<void, LibraryClose> handle_;
  std::string error_;
};

// Carries the function with it because its address is known only at run time. A reader must
// therefore go before the Libarchive it came from.
struct ArchiveFree {
  decltype(&archive_read_free) free;
  void operator()(archive* reader) const { free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// ASCII only and independent of the locale; other bytes compare as they are.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether `member` is the list that an archive named `archive_name` carries.
bool is_archives_list(std::string_view member, std::string_view archive_name) {
  member = base_name(member);
  archive_name = base_name(archive_name);
  const std::size_t member_dot = member.rfind('.');
  const std::size_t archive_dot = archive_name.rfind('.');
  if (member_dot == std::string_view::npos || archive_dot == std::string_view::npos) return false;
  if (!same_ignoring_case(member.substr(0, member_dot), archive_name.substr(0, archive_dot))) {
    return false;
  }
  // The member's extension must be three digits, of which the archive's repeats the last two:
  // NODELIST.Z65 carries nodelist.365, and would match nodelist.265 as well.
  const std::string_view day = member.substr(member_dot + 1);
  if (day.size() != 3) return false;
  for (const char c : day) {
    if (c < '0' || c > '9') return false;
  }
  const std::string_view extension = archive_name.substr(archive_dot + 1);
  return extension.size() == 3 && extension.substr(1) == day.substr(1);
}

// The whole data of the entry just read; false when libarchive fails.
bool read_entry(const Libarchive& library, archive* reader, std::string& out) {
  out.clear();
  char buffer[64 * 1024];
  while (true) {
    const la_ssize_t got = library.read_data(reader, buffer, sizeof buffer);
    // Any negative count fails, a warning too, whereas a warning on a header is accepted in
    // unpack_list.
    if (got < 0) return false;
    if (got == 0) return true;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

UnpackedList damaged(const Libarchive& library, archive* reader) {
  UnpackedList result;
  result.status = UnpackedList::Status::damaged;
  // The text belongs to the reader, so it is copied into the result while the reader still exists.
  const char* words = library.error_string(reader);
  result.fault = words != nullptr ? words : "unreadable";
  return result;
}

}  // namespace

ArchiveKind archive_kind(std::string_view bytes) {
  // A ZIP begins with a file's header, or, when it holds nothing, with its directory's end.
  if (bytes.starts_with(std::string_view("PK\x03\x04", 4)) ||
      bytes.starts_with(std::string_view("PK\x05\x06", 4))) {
    return ArchiveKind::zip;
  }
  // An ARC entry: 0x1A, the method (1 to 20 as archivers wrote them), a name of up to
  // 12 characters ended by a 0. An empty ARC is the two bytes 0x1A 0.
  if (bytes.size() < 2 || bytes[0] != '\x1A') return ArchiveKind::none;
  // Unsigned, since a byte of 0x80 or more could otherwise be negative and slip under the limit of
  // 20. A text list with its end marker in front stays `none`: in "\x1A,2" the comma is 44.
  const auto method = static_cast<unsigned char>(bytes[1]);
  if (method == 0) return bytes.size() == 2 ? ArchiveKind::arc : ArchiveKind::none;
  if (method > 20 || bytes.size() < 29) return ArchiveKind::none;
  const std::string_view name = bytes.substr(2, 13);
  const std::size_t end = name.find('\0');
  if (end == 0 || end == std::string_view::npos) return ArchiveKind::none;
  for (const char c : name.substr(0, end)) {
    if (static_cast<unsigned char>(c) <= ' ') return ArchiveKind::none;
  }
  return ArchiveKind::arc;
}

UnpackedList unpack_list(std::string_view bytes, std::string_view archive_name) {
  // Declared before the reader and so destroyed after it, which keeps read_free callable when the
  // reader goes.
  const Libarchive library;
  if (!library.loaded()) {
    UnpackedList result;
    result.status = UnpackedList::Status::no_reader;
    result.fault = library.error();
    return result;
  }
  const ArchiveReader reader(library.read_new(), ArchiveFree{library.read_free});
  if (!reader) throw std::bad_alloc();
  // ZIP is the only format enabled, so an ARC that archive_kind recognises cannot be read here.
  library.support_format_zip(reader.get());
  // libarchive reads from the caller's bytes without copying them, so they must stay in place
  // until the reader is gone.
  if (library.open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return damaged(library, reader.get());
  }

  // Only the one file and the one named as the list are kept while the names are gathered.
  std::vector<std::string> members;
  std::string first;
  std::optional<std::string> named;
  std::string named_member;
  std::string data;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = library.next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return damaged(library, reader.get());
    // Directories and links are not counted, so a folder beside the list does not make it one of
    // several.
    if (library.entry_filetype(entry) != AE_IFREG) continue;
    const char* path = library.entry_pathname(entry);
    members.emplace_back(path != nullptr ? path : "");
    // The first file is always read, since whether others follow is not yet known and the reader
    // cannot go back.
    const bool wanted = members.size() == 1 || is_archives_list(members.back(), archive_name);
    if (!wanted) continue;
    if (!read_entry(library, reader.get(), data)) return damaged(library, reader.get());
    // Copied, not moved: the first file may also be the one named after the archive, and then
    // `data` is moved from just below.
    if (members.size() == 1) first = data;
    // When two members match, as the same name in two folders would, the earlier one stays.
    if (is_archives_list(members.back(), archive_name) && !named) {
      named = std::move(data);
      named_member = members.back();
    }
  }

  UnpackedList result;
  if (members.empty()) {
    result.status = UnpackedList::Status::empty;
  } else if (members.size() == 1) {
    result.member = members.front();
    result.bytes = std::move(first);
  } else if (named) {
    result.member = std::move(named_member);
    result.bytes = std::move(*named);
  } else {
    result.status = UnpackedList::Status::several;
    result.members = std::move(members);
  }
  return result;
}

}  // namespace pellmor
