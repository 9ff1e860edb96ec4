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

}  // namespace pellmor
