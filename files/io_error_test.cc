/*
 * Checks the errno mapping row by row against literal numbers, so that a changed constant in
 * io_code fails here too.
 */
#include "files/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace pellmor {
namespace {

TEST(DosErrorCode, MapsErrnoToDosNumbers) {
  const struct {
    int err;
    std::uint16_t code;
  } cases[] = {
      {0, 0},
      {ENOENT, 2},
      {ENOTDIR, 3},
      {EMFILE, 4},
      {ENFILE, 4},
      {EACCES, 5},
      {EPERM, 5},
      {EEXIST, 5},
      {EBUSY, 5},
      {ETXTBSY, 5},
      {EISDIR, 5},
      {EROFS, 5},
      {EBADF, 6},
      {ENOSPC, 101},
      {EDQUOT, 101},
      {EIO, 1000 + EIO},
      {EINVAL, 1000 + EINVAL},
      {ELOOP, 1000 + ELOOP},
  };
  // EXPECT_EQ goes on after a mismatch, so one run names every wrong row.
  for (const auto& c : cases) EXPECT_EQ(dos_error_code(c.err), c.code) << "errno " << c.err;
}

}  // namespace
}  // namespace pellmor
