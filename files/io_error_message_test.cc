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

}  // namespace
}  // namespace pellmor
