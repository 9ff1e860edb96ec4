// The temporary files in which messages are written before they get their numbers: the
// names they have, and what becomes of those that a killed run left behind.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/file_system.h"

namespace pellmor {

// A message being written is the file "~pelm-" PID "-" SERIAL in the area directory: no
// scan takes it for a message (it does not end in ".msg"), a sysop can tell whose it is,
// and another program's file is never mistaken for one.
inline constexpr std::string_view kTemporaryNameStart = "~pelm-";

// How long a temporary file stays untouched before a later run takes it for the leftover
// of a run that was killed and removes it. A run writes each message in well under a
// second; maildir's rule for its tmp/ directory is the same 36 hours.
inline constexpr std::int64_t kStaleTemporaryAge = 36 * 60 * 60;

// True for a name of the temporary pattern: "~pelm-", digits, "-", digits.
bool is_temporary_message_name(std::string_view name);

// Removes `dir` + `name` (dir ends with '/' or is "") when it is a temporary file of this
// program, a regular file and no link, last changed kStaleTemporaryAge or more before `now`
// (seconds since 1970). Returns true when it was removed. With `at` open, `dir` is relative
// to that directory.
bool remove_if_stale(FileSystem& fs, std::string_view dir, std::string_view name, std::int64_t now,
                     DirHandle at = {});

}  // namespace pellmor
