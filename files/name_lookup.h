#pragma once

#include <string>
#include <string_view>

#include "files/file_system.h"

namespace pellmor {

// A name whose last component has at most this many letters is looked up by trying every
// letter-case variant with stat (2^6 = 64 at most): N.MSG costs at most 8 calls and a
// temporary name at most 64, whatever the directory holds. Names with more letters are
// looked up by listing the directory, which costs milliseconds at 32,000 files.
inline constexpr int max_case_variant_letters = 6;

// True when the texts are equal once ASCII letters are folded to one case. Other bytes
// (code page 866 letters among them) must match exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// True for a name that counts as a stored message: not hidden (no leading '.') and
// ending in ".msg" in any letter case, with something before it.
bool is_message_name(std::string_view name);

// Looks `name` up with the last path component matched without regard to letter case
// (the directory part is taken as written); the exact name is tried first. Only regular
// files count (symbolic links followed), and directories too when `accept_directories`.
// On success `found` is the name as it exists and `st` its attributes. Like every lookup
// here, a relative name is looked up in the directory `at` when it is open.
bool find_entry(FileSystem& fs, std::string_view name, bool accept_directories, std::string& found,
                FileStat& st, DirHandle at = {});

// True when anything at all stands under exactly `name`: a file, a directory, a FIFO, a
// symbolic link (dangling or not). Links are not followed.
bool entry_exists(FileSystem& fs, std::string_view name, DirHandle at = {});
// True when anything at all stands under another letter-case form of the last component
// of `name` (12.MSG or 12.Msg for 12.msg), the exact form not counted. Links are not
// followed.
bool other_case_entry_exists(FileSystem& fs, std::string_view name, DirHandle at = {});

// The name of the regular file that `name` designates without regard to letter case, or
// "" when there is none. Opening a file by this name finds 12.msg when asked for 12.MSG.
std::string find_file_name(FileSystem& fs, std::string_view name, DirHandle at = {});

}  // namespace pellmor
