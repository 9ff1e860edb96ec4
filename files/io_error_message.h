// The system's own words for a failure that the file services reported as a
// DOS-numbered code.
#pragma once

#include <cstdint>
#include <string>

namespace pellmor {

// strerror's text for the errno behind `code`. Codes that stand for several errno
// values give the usual one (5 is "Permission denied", 101 "No space left on device");
// 0 and unknown codes give the text of EIO, since a failure was seen all the same.
std::string io_error_message(std::uint16_t code);
// The same, but with the system's own message for `system_errno` when that error number
// gives `code` (code 5 may then say "Is a directory" or "Read-only file system"). Pass the
// file system's last_failure_errno() right after the call that failed.
std::string io_error_message(std::uint16_t code, int system_errno);

}  // namespace pellmor
