#include "files/posix_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "files/test_scratch_dir.h"

namespace pellmor {
namespace {

class PosixFileSystemTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
  PosixFileSystem fs_;
};

TEST_F(PosixFileSystemTest, OpenRefusesAnythingButRegularFilesWithoutBlocking) {
  dir_.make_dir("d");
  dir_.make_fifo("fifo");  // opening it for reading would wait for a writer
  for (const char* name : {"d", "fifo"}) {
    for (OpenAccess access : {OpenAccess::read, OpenAccess::read_write}) {
      FileHandle h;
      EXPECT_EQ(fs_.open(dir_.path(name), access, h), 5) << name;
      EXPECT_FALSE(h.is_open());
    }
    FileHandle h;
    EXPECT_EQ(fs_.create(dir_.path(name), false, h), 5) << name;
  }
  FileHandle h;
  EXPECT_EQ(fs_.open("/dev/null", OpenAccess::read, h), 5);
  EXPECT_EQ(fs_.open(dir_.path("missing"), OpenAccess::read, h), 2);
  EXPECT_EQ(fs_.open(dir_.path("missing/x"), OpenAccess::read, h), 2);
}

TEST_F(PosixFileSystemTest, CreateNeverTruncatesAndExclusiveRefusesTakenNames) {
  dir_.put("f", "keep");
  FileHandle h;
  ASSERT_EQ(fs_.create(dir_.path("f"), false, h), 0);
  std::int64_t size = -1;
  EXPECT_EQ(fs_.size(h, size), 0);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(fs_.close(h), 0);
  EXPECT_EQ(dir_.get("f"), "keep");
  EXPECT_EQ(fs_.create(dir_.path("f"), true, h), 5);
}

TEST_F(PosixFileSystemTest, RenameNeverReplaces) {
  dir_.put("a", "A");
  dir_.put("b", "B");
  EXPECT_EQ(fs_.rename_no_replace(dir_.path("a"), dir_.path("b")), 5);
  EXPECT_EQ(dir_.get("a"), "A");
  EXPECT_EQ(dir_.get("b"), "B");
  EXPECT_EQ(fs_.rename_no_replace(dir_.path("a"), dir_.path("c")), 0);
  EXPECT_FALSE(dir_.has("a"));
  EXPECT_EQ(dir_.get("c"), "A");
}

TEST_F(PosixFileSystemTest, ListingGivesEveryEntryWithItsTypeOrUnknownForLinks) {
  dir_.put("file", "");
  dir_.put(".hidden", "");
  dir_.make_dir("dir");
  dir_.make_fifo("fifo");
  dir_.make_link("file", "link");
  std::map<std::string, EntryType> seen;
  ASSERT_EQ(fs_.list_dir(dir_.root(),
                         [&](const DirEntry& e) {
                           seen[std::string(e.name)] = e.type;
                           return true;
                         }),
            0);
  const std::map<std::string, EntryType> expected = {{"file", EntryType::regular},
                                                     {".hidden", EntryType::regular},
                                                     {"dir", EntryType::directory},
                                                     {"fifo", EntryType::other},
                                                     {"link", EntryType::unknown}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(fs_.list_dir(dir_.path("nope"), [](const DirEntry&) { return true; }), 2);
}

TEST_F(PosixFileSystemTest, RefusesBadNamesAndPositions) {
  dir_.put("f", "x");
  const std::string cut = dir_.path("f") + std::string(1, '\0') + "tail";
  FileHandle h;
  EXPECT_EQ(fs_.open(cut, OpenAccess::read, h), 1000 + EINVAL);
  EXPECT_EQ(fs_.unlink(cut), 1000 + EINVAL);
  EXPECT_TRUE(dir_.has("f"));
  ASSERT_EQ(fs_.open(dir_.path("f"), OpenAccess::read, h), 0);
  EXPECT_EQ(fs_.seek(h, -1), 1000 + EINVAL);
  EXPECT_EQ(fs_.close(h), 0);
}

TEST_F(PosixFileSystemTest, UniqueFilesAreNewAndDotless) {
  std::string a, b;
  FileHandle ha, hb;
  ASSERT_EQ(fs_.make_unique_file(dir_.root() + "/", a, ha), 0);
  ASSERT_EQ(fs_.make_unique_file(dir_.root() + "/", b, hb), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir_.root() + "/", 0), 0u);
  EXPECT_EQ(a.find('.', dir_.root().size()), std::string::npos);
  fs_.close(ha);
  fs_.close(hb);
}

}  // namespace
}  // namespace pellmor
