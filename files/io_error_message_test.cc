#include "files/io_error_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "files/io_error.h"

namespace pellmor {
namespace {

TEST(IoErrorMessage, GivesTheSystemsTextForEveryKindOfCode) {
  // Every errno that the file services can report comes back as the system's own text.
  for (const int err : {ENOENT, ENOTDIR, EMFILE, EACCES, EBADF, ENOSPC, EIO, EFBIG, EROFS}) {
    const std::uint16_t code = dos_error_code(err);
    const std::string expected =
        err == EROFS ? std::strerror(EACCES) : std::strerror(err);  // 5 stands for both
    EXPECT_EQ(io_error_message(code), expected) << "errno " << err << ", code " << code;
  }
  EXPECT_EQ(io_error_message(io_code::no_such_file), std::strerror(ENOENT));
  EXPECT_EQ(io_error_message(0), std::strerror(EIO));
  EXPECT_EQ(io_error_message(0xFFFF), std::strerror(EIO));
}

TEST(IoErrorMessage, TheSystemsErrorNumberNamesTheCauseWhenItGivesTheCode) {
  EXPECT_EQ(io_error_message(5, EISDIR), std::strerror(EISDIR));
  EXPECT_EQ(io_error_message(5, EROFS), std::strerror(EROFS));
  // A number that belongs to another failure than the code is not used.
  EXPECT_EQ(io_error_message(2, EISDIR), std::strerror(ENOENT));
  EXPECT_EQ(io_error_message(101, 0), std::strerror(ENOSPC));  // a short write has none
}

}  // namespace
}  // namespace pellmor
