#include "converter/newest_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <optional>
#include <string>
#include <vector>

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

TEST_F(NewestListTest, ArchivesOfTheListAndTheDifferencesBesideIt) {
  write("NODELIST.093", 0);
  write("NODELIST.Z35", 6);  // ZIP of NODELIST.135
  write("NODELIST.A28", 3);  // ARC of NODELIST.128
  write("NODELIST.X35", 9);
  EXPECT_EQ(newest("NODELIST"), temp_.file("NODELIST.Z35"));
  // Of equal times, the list itself before its archive.
  write("NODELIST.135", 6);
  EXPECT_EQ(newest("NODELIST"), temp_.file("NODELIST.135"));

  write("NODEDIFF.135", 6);
  write("nodediff.Z42", 6);
  write("NODEDIFF.A49", 6);
  write("NODEDIFF.TXT", 6);
  write("NODEDIFFS.142", 6);
  std::vector<std::string> found;
  EXPECT_EQ(numbered_differences(fs_, temp_.file("NodeList"), found), 0);
  EXPECT_EQ(found, (std::vector<std::string>{temp_.file("NODEDIFF.135"), temp_.file("NODEDIFF.A49"),
                                             temp_.file("nodediff.Z42")}));
  EXPECT_EQ(numbered_differences(fs_, temp_.file("POINTS"), found), 0);
  EXPECT_TRUE(found.empty());
  EXPECT_NE(numbered_differences(fs_, temp_.file("missing/NODELIST"), found), 0);
}

}  // namespace
}  // namespace pellmor
