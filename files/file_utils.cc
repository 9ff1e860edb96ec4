/*
 * Turns the calls of a FileSystem into whole-file operations on names matched without regard to
 * letter case, with 0 or a code as the outcome. Reading, writing and growing follow one path: look
 * the name up, open an OsFile, seek, transfer through the retrying primitives, then close in
 * finish. The primitives return only a bool, so their callers fetch the code from the shared
 * last_io_error at once, before a further call overwrites it.
 */
#include "files/file_utils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <vector>

#include "files/io_error.h"
#include "files/io_state.h"
#include "files/name_lookup.h"

namespace pellmor {
namespace {

// Successes are stored as well, so the code of an earlier failure does not outlive the next
// recorded call.
std::uint16_t record(std::uint16_t code) {
  last_io_error = code;
  return code;
}

// "a" becomes "a/" and "a/" stays as it is. "" must stay empty: with a slash added it would mean
// the root instead of the current directory.
std::string with_slash(std::string_view dir) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Opens the file that `name` designates for reading and writing, or creates it empty when
// there is none. Returns 0 or the code; `file` is open on success.
std::uint16_t open_or_create(FileSystem& fs, std::string_view name, OsFile& file, DirHandle at) {
  file.name = find_file_name(fs, name, at);
  // The spelling found on disk is the one opened, so a write to "lastread" lands in an existing
  // "LastRead". If that file vanishes before the open, the result is a failure, not a new file.
  if (!file.name.empty()) {
    return open_retry(fs, file, open_read_write_shared, at) ? io_code::ok : last_io_error;
  }
  file.name.assign(name);
  return record(fs.create_at(at, name, false, file.handle));
}

// Closes `file` when it is open and gives the first failure of `code` and the close.
std::uint16_t finish(FileSystem& fs, OsFile& file, std::uint16_t code) {
  // The close also runs after a failed step, or the handle would stay open. An earlier failure
  // wins: 101 from a write followed by 1005 from the close gives 101.
  if (file.is_open()) {
    const std::uint16_t close_code = close_os_file(fs, file);
    if (code == io_code::ok) code = close_code;
  }
  // Needed although close_os_file has recorded its own code: after a failed write and a good
  // close, last_io_error would otherwise read 0.
  return record(code);
}

}  // namespace

bool open_retry(FileSystem& fs, OsFile& file, std::uint8_t open_mode, DirHandle at) {
  OpenAccess access;
  // Only the access bits count: 0x42 & 0x07 is 2, read and write. 0x43 gives 3 and is refused
  // before the system is called.
  switch (open_mode & 0x07) {
    case 0:
      access = OpenAccess::read;
      break;
    case 1:
      access = OpenAccess::write;
      break;
    case 2:
      access = OpenAccess::read_write;
      break;
    default:
      record(dos_error_code(EINVAL));
      return false;
  }
  // Starting from access_denied gets the loop going; any other code, success or failure, ends it.
  std::uint16_t code = io_code::access_denied;
  for (int tries = io_retry_count; tries > 0 && code == io_code::access_denied; --tries) {
    code = fs.open_at(at, file.name, access, file.handle);
  }
  return record(code) == io_code::ok;
}

bool read_retry(FileSystem& fs, OsFile& file, void* dest, std::uint16_t count,
                std::uint16_t& done) {
  auto* bytes = static_cast<char*>(dest);
  done = 0;
  std::uint16_t code = io_code::access_denied;
  // A success with fewer bytes than asked also ends the loop, so a short read is not topped up and
  // shows only in `done`. With `count` 10, a denied try that delivered 4 bytes is followed by one
  // for 6 bytes at offset 4.
  for (int tries = io_retry_count; tries > 0 && code == io_code::access_denied; --tries) {
    // A try that stopped part-way goes on where it stopped, not from the start again.
    std::uint16_t n = 0;
    code = fs.read(file.handle, bytes + done, static_cast<std::uint16_t>(count - done), n);
    done = static_cast<std::uint16_t>(done + n);
  }
  return record(code) == io_code::ok;
}

bool write_retry(FileSystem& fs, OsFile& file, const void* src, std::uint16_t count) {
  const auto* bytes = static_cast<const char*>(src);
  std::uint16_t done = 0;
  std::uint16_t code = io_code::access_denied;
  for (int tries = io_retry_count; tries > 0 && code == io_code::access_denied; --tries) {
    std::uint16_t n = 0;
    code = fs.write(file.handle, bytes + done, static_cast<std::uint16_t>(count - done), n);
    done = static_cast<std::uint16_t>(done + n);
  }
  // The sum over all tries decides: 2 bytes taken of 5 with code 0 becomes disk_full here. A
  // failure code from the system is kept.
  if (code == io_code::ok && done < count) code = io_code::disk_full;
  return record(code) == io_code::ok;
}

bool seek_file(FileSystem& fs, OsFile& file, std::int32_t pos) {
  if (!file.is_open()) return record(io_code::invalid_handle) == io_code::ok;
  return record(fs.seek(file.handle, pos)) == io_code::ok;
}

std::uint16_t close_os_file(FileSystem& fs, OsFile& file) {
  if (!file.is_open()) return record(io_code::invalid_handle);
  const std::uint16_t code = fs.close(file.handle);
  // Resetting the handle makes a second close stop at the is_open test with invalid_handle,
  // instead of closing a handle that the system may have given out again.
  file.handle = FileHandle{};
  return record(code);
}

bool file_exists(FileSystem& fs, std::string_view name, DirHandle at) {
  return !find_file_name(fs, name, at).empty();
}

std::int32_t named_file_size(FileSystem& fs, std::string_view name, DirHandle at) {
  std::string found;
  FileStat st;
  if (!find_entry(fs, name, true, found, st, at)) return -1;
  // The limit is applied in 64 bits, before narrowing. A size of 3,000,000,000 gives 2147483647,
  // where a bare cast would give a negative number.
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(st.size, std::numeric_limits<std::int32_t>::max()));
}

std::uint16_t read_file_at(FileSystem& fs, std::string_view name, void* dest, std::uint16_t count,
                           std::int32_t pos, DirHandle at) {
  OsFile file;
  file.name = find_file_name(fs, name, at);
  if (file.name.empty()) return io_code::no_such_file;
  if (!open_retry(fs, file, open_read_shared, at)) return last_io_error;
  std::uint16_t code = io_code::ok;
  std::uint16_t done = 0;
  // A failed seek skips the read, so last_io_error still holds the code of the seek. `done` is not
  // passed on: a short read leaves the code at 0.
  if (!seek_file(fs, file, pos) || !read_retry(fs, file, dest, count, done)) {
    code = last_io_error;
  }
  return finish(fs, file, code);
}

std::uint16_t write_file(FileSystem& fs, std::string_view name, const void* src,
                         std::uint16_t count) {
  return write_file_at(fs, name, src, count, 0);
}

std::uint16_t write_file_at(FileSystem& fs, std::string_view name, const void* src,
                            std::uint16_t count, std::int32_t pos, DirHandle at) {
  OsFile file;
  std::uint16_t code = open_or_create(fs, name, file, at);
  if (code != io_code::ok) return code;
  // With `count` 0 nothing is written, so `src` may be null then.
  if (!seek_file(fs, file, pos) || (count > 0 && !write_retry(fs, file, src, count))) {
    code = last_io_error;
  }
  return finish(fs, file, code);
}

std::uint16_t grow_file(FileSystem& fs, std::string_view name, std::int32_t size, DirHandle at) {
  constexpr std::uint16_t block = 8000;
  const std::array<char, block> zeros{};
  OsFile file;
  std::uint16_t code = open_or_create(fs, name, file, at);
  if (code != io_code::ok) return code;
  std::int64_t current = 0;
  code = record(fs.size(file.handle, current));
  if (code == io_code::ok && current < size) {
    // The cast loses nothing: `current` is below `size`, which has 32 bits itself.
    if (!seek_file(fs, file, static_cast<std::int32_t>(current))) code = last_io_error;
    while (code == io_code::ok && current < size) {
      // Growing from 0 to 20000 writes 8000, 8000 and 4000 bytes. After a failed write `current`
      // still advances, but the code ends the loop.
      const auto n = static_cast<std::uint16_t>(std::min<std::int64_t>(block, size - current));
      if (!write_retry(fs, file, zeros.data(), n)) code = last_io_error;
      current += n;
    }
  }
  return finish(fs, file, code);
}

std::string temp_file_name(FileSystem& fs, std::string_view dir) {
  std::string name;
  FileHandle handle;
  if (fs.make_unique_file(with_slash(dir), name, handle) != io_code::ok) return {};
  const bool closed = fs.close(handle) == io_code::ok;
  // The delete is tried whatever the close gave, so a failed close does not leave the unique file
  // behind.
  const bool deleted = fs.unlink(name) == io_code::ok;
  // A message name would be taken for a finished message by every scanner.
  if (!closed || !deleted || is_message_name(name.substr(name.rfind('/') + 1))) return {};
  return name;
}

bool directory_exists(FileSystem& fs, std::string_view path) {
  FileStat st;
  return fs.stat(path.empty() ? std::string_view(".") : path, st) == io_code::ok &&
         st.type == EntryType::directory;
}

bool make_path(FileSystem& fs, std::string_view path) {
  const std::string p = with_slash(path);
  // This also settles "" and "/", which therefore never reach mkdir.
  if (directory_exists(fs, p)) return true;
  // Position 0 is never a creation: a leading '/' is the root.
  for (std::size_t i = 1; i < p.size(); ++i) {
    // Each '/' that ends a component triggers one mkdir, and the slash added by with_slash makes
    // the last component count too: "A/B" creates "A", then "A/B". In "C//D" the second slash is
    // skipped. The results are ignored because parents that exist already make mkdir fail; the
    // check after the loop decides.
    if (p[i] == '/' && p[i - 1] != '/') fs.mkdir(std::string_view(p).substr(0, i));
  }
  return directory_exists(fs, p);
}

std::uint16_t rename_file(FileSystem& fs, std::string_view from, std::string_view to) {
  // Two files of one number in different letter case would be two messages under one
  // number for some readers and a lost one for others.
  if (file_exists(fs, to)) return record(io_code::access_denied);
  // `from` is used exactly as spelled, without a letter-case lookup.
  return record(fs.rename_no_replace(from, to));
}

std::uint16_t delete_file(FileSystem& fs, std::string_view name, DirHandle at) {
  const std::string found = find_file_name(fs, name, at);
  // When the lookup finds nothing, the call is still made with the given name, so that the system
  // supplies the code.
  return record(fs.unlink_at(at, found.empty() ? name : std::string_view(found)));
}

std::uint16_t list_message_files(FileSystem& fs, std::string_view dir,
                                 const std::function<void(std::string_view name)>& visit,
                                 const std::function<void(std::string_view name)>& other,
                                 DirHandle at) {
  const std::string prefix = with_slash(dir);
  std::vector<std::string> names;
  std::string path;
  const std::uint16_t code = fs.list_dir_at(at, dir, [&](const DirEntry& entry) {
    if (!is_message_name(entry.name)) {
      if (other) other(entry.name);
      return true;
    }
    EntryType type = entry.type;
    if (type == EntryType::unknown) {
      path = prefix;
      path.append(entry.name);
      FileStat st;
      // An entry that cannot be examined counts as `other` and is left out, without failing the
      // whole listing.
      type = fs.stat_at(at, path, st) == io_code::ok ? st.type : EntryType::other;
    }
    if (type == EntryType::regular) names.emplace_back(entry.name);
    return true;
  });
  if (code != io_code::ok) return code;
  for (const std::string& name : names) visit(name);
  return code;
}

}  // namespace pellmor
