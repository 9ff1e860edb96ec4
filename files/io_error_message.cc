/*
 * Turns a code back into one errno and takes strerror's text for it; a raw errno is preferred when
 * it maps to the same code.
 */
#include "files/io_error_message.h"

#include <cerrno>
#include <cstring>

#include "files/io_error.h"

namespace pellmor {

namespace {

int errno_of(std::uint16_t code) {
  switch (code) {
    case io_code::file_not_found:
    case io_code::no_such_file:
      return ENOENT;
    case io_code::path_not_found:
      return ENOTDIR;
    case io_code::too_many_open_files:
      return EMFILE;
    case io_code::access_denied:
      return EACCES;
    case io_code::invalid_handle:
      return EBADF;
    case io_code::disk_full:
      return ENOSPC;
    default:
      // 1000 itself has no errno behind it, and 0xFFFF also stands for numbers out of range.
      if (code > io_code::errno_base && code != 0xFFFF) return code - io_code::errno_base;
      return EIO;
  }
}

}  // namespace

std::string io_error_message(std::uint16_t code) { return std::strerror(errno_of(code)); }

std::string io_error_message(std::uint16_t code, int system_errno) {
  // Without the test for zero, code 0 with errno 0 would give strerror(0).
  if (system_errno != 0 && dos_error_code(system_errno) == code) return std::strerror(system_errno);
  return io_error_message(code);
}

}  // namespace pellmor
