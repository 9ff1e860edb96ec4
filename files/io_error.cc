/*
 * Folds many errno values into a few DOS numbers, so the way back is lossy: EROFS and EISDIR both
 * become 5.
 */
#include "files/io_error.h"

#include <cerrno>

namespace pellmor {

std::uint16_t dos_error_code(int err) {
  switch (err) {
    case 0:
      return io_code::ok;
    case ENOENT:
      return io_code::file_not_found;
    case ENOTDIR:
      return io_code::path_not_found;
    case EMFILE:
    case ENFILE:
      return io_code::too_many_open_files;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
    case EISDIR:
    case EROFS:
      return io_code::access_denied;
    case EBADF:
      return io_code::invalid_handle;
    case ENOSPC:
    case EDQUOT:
      return io_code::disk_full;
    default:
      // 64535 + 1000 is exactly 0xFFFF, the top of 16 bits; negative and larger numbers also give
      // 0xFFFF instead of wrapping.
      if (err < 0 || err > 0xFFFF - io_code::errno_base) return 0xFFFF;
      return static_cast<std::uint16_t>(io_code::errno_base + err);
  }
}

}  // namespace pellmor
