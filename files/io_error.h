#pragma once

#include <cstdint>

namespace pellmor {

// The file services report errors with DOS numbers so that callers see the same values on
// every system. Codes that have no DOS number are 1000 + errno.
namespace io_code {
inline constexpr std::uint16_t ok = 0;
inline constexpr std::uint16_t file_not_found = 2;
inline constexpr std::uint16_t path_not_found = 3;
inline constexpr std::uint16_t too_many_open_files = 4;
inline constexpr std::uint16_t access_denied = 5;
inline constexpr std::uint16_t invalid_handle = 6;
inline constexpr std::uint16_t disk_full = 101;      // also any short write
inline constexpr std::uint16_t no_such_file = 8888;  // read_file_at of a missing name
inline constexpr std::uint16_t errno_base = 1000;
inline constexpr std::uint16_t not_supported = errno_base + 38;  // ENOSYS
}  // namespace io_code

// Maps an errno value to its DOS-numbered code (0 stays 0).
std::uint16_t dos_error_code(int err);

}  // namespace pellmor
