#include "converter/newest_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <optional>
#include <string>

#include "files/posix_file_system.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

class NewestListTest : public testing::Test {
 protected:
  // A file modified `days` days after a fixed date.
  void write(const std::string& name, int days) {
    temp_.write(name, "x");
    const utimbuf times{1700000000 + days * 86400, 1700000000 + days * 86400};
    ASSERT_EQ(::utime(temp_.file(name).c_str(), &times), 0);
  }
  std::optional<std::string> newest(const std::string& name) {
    return newest_numbered_list(fs_, temp_.file(name));
  }

  test_support::TempDir temp_;
  PosixFileSystem fs_;
};

TEST_F(NewestListTest, TheNewestDayFileOfANameThatIsNoFile) {
  write("NODELIST.360", 0);
  write("NODELIST.003", 8);  // the new year's list: newer, though its number is lower
  write("nodelist.001", 6);  // letter case does not matter
  write("NODELIST.TXT", 20);
  write("NODELIST.1234", 20);
  write("NODELISTS.005", 20);
  temp_.make_dir("NODELIST.010");
  EXPECT_EQ(newest("NODELIST"), temp_.file("NODELIST.003"));
  EXPECT_EQ(newest("NodeList"), temp_.file("NODELIST.003"));
  // Of equal times, the higher day number.
  write("NODELIST.004", 8);
  EXPECT_EQ(newest("NODELIST"), temp_.file("NODELIST.004"));

  EXPECT_EQ(newest("POINTLIST"), std::nullopt);
  EXPECT_EQ(newest("missing/NODELIST"), std::nullopt);
  // A name that is a file is read as it is.
  write("NODELIST", 0);
  EXPECT_EQ(newest("NODELIST"), std::nullopt);
}

}  // namespace
}  // namespace pellmor
