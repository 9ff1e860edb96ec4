#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace pellmor {

// Open modes in the DOS form: the low three bits are the access (0 read, 1 write, 2 read
// and write), bits 4 to 6 the sharing, which has no meaning on this system.
inline constexpr std::uint8_t open_read_shared = 0x40;
inline constexpr std::uint8_t open_read_write_shared = 0x42;

// A file of the operating system bound to a name; open while `handle` is open.
struct OsFile {
  std::string name;
  FileHandle handle;
  bool is_open() const { return handle.is_open(); }
};

// The retrying primitives: the operation is tried at most io_retry_count times, with no
// pause, while the system answers 5 (access denied). last_io_error gets the last code.
//
// Opens the existing file named `file.name` (never creates it), in the directory `at` when
// that is open; `file` must not be open.
bool open_retry(FileSystem& fs, OsFile& file, std::uint8_t open_mode, DirHandle at = {});
// Reads up to `count` bytes; fewer at the end of the file is no failure.
bool read_retry(FileSystem& fs, OsFile& file, void* dest, std::uint16_t count, std::uint16_t& done);
// Writes `count` bytes; fewer is a failure with code 101.
bool write_retry(FileSystem& fs, OsFile& file, const void* src, std::uint16_t count);

// Sets the position of an open file; the code goes to last_io_error.
bool seek_file(FileSystem& fs, OsFile& file, std::int32_t pos);
// Closes the file; it is closed afterwards whatever the code (which goes to
// last_io_error), since the system releases the handle even when the close fails.
std::uint16_t close_os_file(FileSystem& fs, OsFile& file);

// True when a regular file of that name exists, its last component matched without regard
// to letter case. Hidden files count; directories, FIFOs, sockets and devices do not.
// Symbolic links are followed. Wildcards have no special meaning. Like every name here, a
// relative name is looked up in the directory `at` when it is open.
bool file_exists(FileSystem& fs, std::string_view name, DirHandle at = {});
// Size of the named regular file or directory (letter case ignored as above), -1 when
// there is none; sizes beyond 2^31 - 1 are given as 2^31 - 1.
std::int32_t named_file_size(FileSystem& fs, std::string_view name, DirHandle at = {});

// Reads `count` bytes at `pos` of the named file: 0, 8888 when the file does not exist, or
// the code of the first failed step. A file ending early is no failure; the rest of `dest`
// keeps what it held. The file is closed again in every case.
std::uint16_t read_file_at(FileSystem& fs, std::string_view name, void* dest, std::uint16_t count,
                           std::int32_t pos, DirHandle at = {});
// write_file_at at position 0; with count 0 it only makes sure the file exists.
std::uint16_t write_file(FileSystem& fs, std::string_view name, const void* src,
                         std::uint16_t count);
// Writes `count` bytes at `pos`, creating the file when missing and never truncating it.
// Returns 0 or the code of the first failed step.
std::uint16_t write_file_at(FileSystem& fs, std::string_view name, const void* src,
                            std::uint16_t count, std::int32_t pos, DirHandle at = {});
// Makes the file at least `size` bytes long by appending zero bytes, creating it when
// missing; a longer file is left as it is.
std::uint16_t grow_file(FileSystem& fs, std::string_view name, std::int32_t size,
                        DirHandle at = {});

// A name that was free in `dir` ("" is the current directory): the system makes a unique
// file, which is closed and deleted again. The name begins with `dir` and a '/', never
// ends in ".msg" in any letter case, and is "" when any step failed.
std::string temp_file_name(FileSystem& fs, std::string_view dir);
// Creates every missing directory of the '/'-separated path, outermost first, never the
// root; true when the directory exists afterwards. "" is the current directory.
bool make_path(FileSystem& fs, std::string_view path);
// True when `path` is a directory (symbolic links followed); "" is the current directory.
bool directory_exists(FileSystem& fs, std::string_view path);

// Renames a file within a directory. A target that exists, also as a letter-case variant
// of `to`, is never replaced: the result is 5 then. Returns 0 or the system's code.
std::uint16_t rename_file(FileSystem& fs, std::string_view from, std::string_view to);
// Deletes the regular file that `name` designates, letter case ignored as in file_exists
// (the exact name first). Returns 0 or the system's code (2 when there is none).
std::uint16_t delete_file(FileSystem& fs, std::string_view name, DirHandle at = {});
// Calls `visit(name)` for every regular, non-hidden file in `dir` ("" is the current
// directory, or `at` itself when that is open) whose name ends in ".msg" in any letter case;
// symbolic links are followed.
// `name` is the name within the directory. The names are collected first, so `visit` may
// change the directory. `other`, when given, is called during the listing with the name of
// every other entry (so it must not change the directory). Returns 0, or the code of a
// failed listing (then nothing is visited).
std::uint16_t list_message_files(FileSystem& fs, std::string_view dir,
                                 const std::function<void(std::string_view name)>& visit,
                                 const std::function<void(std::string_view name)>& other = {},
                                 DirHandle at = {});

}  // namespace pellmor
