#pragma once

#include <cstdint>

namespace pellmor {

// How many times a retrying primitive tries an operation while access is denied.
inline constexpr int io_retry_count = 150;

// DOS-numbered code left by the last retrying primitive (0 is success). This and
// io_retry_count are the only global state of the file services.
extern std::uint16_t last_io_error;

}  // namespace pellmor
