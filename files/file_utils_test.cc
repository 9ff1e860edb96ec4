/*
 * Runs the file operations on real files in a temporary directory, through a FakeFileSystem that
 * can also count calls, fail them with a chosen code, shorten writes and run a hook before a call.
 * Several tests walk a table: a row prepares the file, resets the counts or arms a failure, makes
 * the call and compares code, calls and content. File contents are checked through the directory
 * helper, not through the functions under test.
 */
#include "files/file_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "files/fake_file_system.h"
#include "files/io_state.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

// GoogleTest builds a new fixture for each test, so files, counts and armed failures do not pass
// from one test to the next; between the rows of one table they do. last_io_error lies outside the
// fixture and keeps its value.
class FileUtilsTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  FakeFileSystem fs_;
};

// The retry rule, for each retrying primitive: tries go on only while the code is 5.
TEST_F(FileUtilsTest, RetryingPrimitivesTryAtMost150TimesWhileAccessIsDenied) {
  dir_.write("f", "0123456789");
  // `failures` and `code` arm the fake; the last three columns are the expected result,
  // last_io_error and number of calls. 149 denials leave the 150th try to succeed, while 150 use
  // up every try. The row with 3 failures of code 4 still expects one call, because a code other
  // than 5 ends the loop at once.
  const struct {
    FsOp op;
    int failures;
    std::uint16_t code;
    bool ok;
    std::uint16_t last;
    int calls;
  } cases[] = {
      {FsOp::open, 149, 5, true, 0, 150},   {FsOp::open, 150, 5, false, 5, 150},
      {FsOp::open, 1, 2, false, 2, 1},      {FsOp::open, 3, 4, false, 4, 1},
      {FsOp::read, 149, 5, true, 0, 150},   {FsOp::read, 150, 5, false, 5, 150},
      {FsOp::read, 1, 6, false, 6, 1},      {FsOp::write, 149, 5, true, 0, 150},
      {FsOp::write, 150, 5, false, 5, 150}, {FsOp::write, 1, 101, false, 101, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(fs_op_name(c.op)) + " failing " + std::to_string(c.failures) +
                 " times with " + std::to_string(c.code));
    OsFile file{dir_.file("f"), {}};
    if (c.op != FsOp::open) {
      ASSERT_TRUE(open_retry(fs_, file, open_read_write_shared));
    }
    fs_.reset_counts();
    // Armed only after the preparing open, so that the failures meet the primitive under test.
    fs_.fail(c.op, c.failures, c.code);
    // No row expects 12345, so a primitive that left last_io_error alone would be noticed.
    last_io_error = 12345;
    bool ok = false;
    char buf[4] = {};
    std::uint16_t done = 0;
    switch (c.op) {
      case FsOp::open:
        ok = open_retry(fs_, file, open_read_write_shared);
        break;
      case FsOp::read:
        ok = read_retry(fs_, file, buf, 4, done);
        break;
      default:
        ok = write_retry(fs_, file, "abcd", 4);
        break;
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(last_io_error, c.last);
    EXPECT_EQ(fs_.calls(c.op), c.calls);
    // A failed read or write leaves the file open; only a failed open leaves it closed.
    EXPECT_EQ(file.is_open(), c.op != FsOp::open || c.ok);
    if (c.op == FsOp::read) {
      EXPECT_EQ(done, c.ok ? 4 : 0);
    }
    // Rows that stop early leave failures armed: 3 with code 4 use up one, and the next row's
    // preparing open would meet the others.
    fs_.fail(c.op, 0, 0);
    if (file.is_open()) close_os_file(fs_, file);
  }
}

TEST_F(FileUtilsTest, ShortReadAtEndIsSuccessShortWriteIsDiskFull) {
  dir_.write("f", "abc");
  OsFile file{dir_.file("f"), {}};
  ASSERT_TRUE(open_retry(fs_, file, open_read_write_shared));
  char buf[8] = {};
  // Starting at 99 shows that `done` is set by the call and not added to.
  std::uint16_t done = 99;
  EXPECT_TRUE(read_retry(fs_, file, buf, 8, done));
  EXPECT_EQ(done, 3);
  // The position is now at the end of the file, so this read gets 0 bytes and still succeeds.
  EXPECT_TRUE(read_retry(fs_, file, buf, 8, done));
  EXPECT_EQ(done, 0);

  fs_.short_writes(1, 2);  // the disk takes 2 bytes of 5
  EXPECT_FALSE(write_retry(fs_, file, "12345", 5));
  EXPECT_EQ(last_io_error, 101);
  EXPECT_EQ(close_os_file(fs_, file), 0);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(close_os_file(fs_, file), 6);  // never closes a handle twice
}

TEST_F(FileUtilsTest, OpenModesMapToAccess) {
  dir_.write("f", "abc");
  OsFile file{dir_.file("f"), {}};
  ASSERT_TRUE(open_retry(fs_, file, open_read_shared));
  // The access is judged by its effect: a file opened with 0x40 refuses the write.
  EXPECT_FALSE(write_retry(fs_, file, "x", 1));  // read only
  close_os_file(fs_, file);
  EXPECT_FALSE(open_retry(fs_, file, 0x43));  // no such access
  EXPECT_FALSE(file.is_open());
  OsFile missing{dir_.file("missing"), {}};
  EXPECT_FALSE(open_retry(fs_, missing, open_read_write_shared));  // never creates
  EXPECT_EQ(last_io_error, 2);
  EXPECT_FALSE(dir_.has("missing"));
}

TEST_F(FileUtilsTest, ExistenceAndSizeByKindOfEntry) {
  dir_.write("12.msg", "0123456789");
  dir_.write(".hidden", "abc");
  dir_.write("readonly", "r");
  std::filesystem::permissions(dir_.file("readonly"), std::filesystem::perms::owner_read);
  dir_.make_dir("area");
  dir_.make_fifo("fifo");
  dir_.make_link("12.msg", "link");
  dir_.make_link("area", "dirlink");
  dir_.make_link("nowhere", "dangling");
  const struct {
    std::string name;
    bool exists;
    // The size of a directory depends on the file system, so those rows only rule out -1. They
    // also show the two functions differing: a directory has a size but does not exist as a file.
    std::int32_t size;  // -2: any size but -1
  } cases[] = {
      {dir_.file("12.msg"), true, 10},   {dir_.file("12.MSG"), true, 10},
      {dir_.file("12.Msg"), true, 10},   {dir_.file("13.msg"), false, -1},
      {dir_.file(".hidden"), true, 3},   {dir_.file("readonly"), true, 1},
      {dir_.file("area"), false, -2},    {dir_.file("AREA"), false, -2},
      {dir_.file("fifo"), false, -1},    {dir_.file("link"), true, 10},
      {dir_.file("dirlink"), false, -2}, {dir_.file("dangling"), false, -1},
      {"/dev/null", false, -1},          {dir_.file("area/x"), false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_exists(fs_, c.name), c.exists) << c.name;
    if (c.size == -2) {
      EXPECT_NE(named_file_size(fs_, c.name), -1) << c.name;
    } else {
      EXPECT_EQ(named_file_size(fs_, c.name), c.size) << c.name;
    }
  }
}

TEST_F(FileUtilsTest, ReadFileAt) {
  dir_.write("ten", "0123456789");
  dir_.write("Upper.Msg", "abcdef");
  // The dots mark the bytes that a read has not touched.
  std::array<char, 4> dest{'.', '.', '.', '.'};
  EXPECT_EQ(read_file_at(fs_, dir_.file("missing"), dest.data(), 4, 0), 8888);
  EXPECT_EQ(std::string(dest.data(), 4), "....");
  // From position 8 of ten bytes only "89" is left, so the last two dots stay.
  EXPECT_EQ(read_file_at(fs_, dir_.file("ten"), dest.data(), 4, 8), 0);
  EXPECT_EQ(std::string(dest.data(), 4), "89..");
  // The lower-case name opens "Upper.Msg", and position 1 of "abcdef" gives "bcde".
  EXPECT_EQ(read_file_at(fs_, dir_.file("upper.msg"), dest.data(), 4, 1), 0);
  EXPECT_EQ(std::string(dest.data(), 4), "bcde");
  // The file opens, but the negative position makes the seek fail, and that code is returned.
  EXPECT_EQ(read_file_at(fs_, dir_.file("ten"), dest.data(), 4, -1), 1022);
}

TEST_F(FileUtilsTest, WriteFileAtCreatesButNeverTruncates) {
  // Writing at 6 in a new file leaves a gap that reads as six zero bytes. The explicit length 8
  // keeps them in the expected string, which would otherwise end at the first one.
  EXPECT_EQ(write_file_at(fs_, dir_.file("new"), "ab", 2, 6), 0);
  EXPECT_EQ(dir_.read("new"), std::string("\0\0\0\0\0\0ab", 8));

  EXPECT_EQ(write_file(fs_, dir_.file("empty"), nullptr, 0), 0);
  EXPECT_TRUE(dir_.has("empty"));
  EXPECT_EQ(dir_.read("empty"), "");

  dir_.write("old", "0123456789");
  EXPECT_EQ(write_file(fs_, dir_.file("old"), nullptr, 0), 0);
  EXPECT_EQ(dir_.read("old"), "0123456789");
  // Only positions 3 and 4 change; the tail "56789" would be lost if opening truncated the file.
  EXPECT_EQ(write_file_at(fs_, dir_.file("old"), "xy", 2, 3), 0);
  EXPECT_EQ(dir_.read("old"), "012xy56789");

  // The existing letter-case variant is written, no second file is made.
  dir_.write("LastRead", "\1\1\1\1");
  EXPECT_EQ(write_file_at(fs_, dir_.file("lastread"), "\2", 1, 2), 0);
  EXPECT_EQ(dir_.read("LastRead"), "\1\1\2\1");
  EXPECT_FALSE(dir_.has("lastread"));

  // A missing parent directory is not created on the way; the failure to create the file comes
  // back as the code.
  EXPECT_EQ(write_file(fs_, dir_.file("no-dir/f"), "x", 1), 2);
}

TEST_F(FileUtilsTest, GrowFileAppendsZeroBlocksOf8000) {
  // `writes` is the number of blocks: 20000 bytes from nothing take 8000 + 8000 + 4000, so 3, and
  // 100 to 8100 is exactly one full block. Size 0 for a missing file creates it without any write.
  const struct {
    int initial;  // -1: missing
    std::int32_t size;
    int writes;
    std::size_t final_size;
  } cases[] = {
      {-1, 20000, 3, 20000}, {19999, 20000, 1, 20000}, {30000, 20000, 0, 30000},
      {-1, 0, 0, 0},         {100, 8100, 1, 8100},     {0, 16000, 2, 16000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.initial) + " to " + std::to_string(c.size));
    const std::string name = dir_.file("grow");
    std::filesystem::remove(name);
    // The old content is all 'x', which tells it apart from the zero bytes appended.
    if (c.initial >= 0) dir_.write("grow", std::string(static_cast<std::size_t>(c.initial), 'x'));
    fs_.reset_counts();
    EXPECT_EQ(grow_file(fs_, name, c.size), 0);
    EXPECT_EQ(fs_.calls(FsOp::write), c.writes);
    const std::string content = dir_.read("grow");
    ASSERT_EQ(content.size(), c.final_size);
    const std::size_t kept = static_cast<std::size_t>(std::max(c.initial, 0));
    // The first byte that is not 'x' must sit right after the old content, or be absent when
    // nothing was appended. The next check wants only zero bytes from there on.
    EXPECT_EQ(content.find_first_not_of('x'), kept < content.size() ? kept : std::string::npos);
    EXPECT_EQ(content.find_first_not_of('\0', kept), std::string::npos);
  }
}

TEST_F(FileUtilsTest, StepFailuresAreReportedAndTheFileIsClosed) {
  dir_.write("f", "0123456789");
  char buf[4];
  // Each row breaks one step of one function. The order matters for grow_file: its close row
  // really extends the file to 20000 bytes, after which the write row would have nothing to append
  // and could not fail.
  const struct {
    FsOp op;
    std::uint16_t code;
    int which;  // 0 read_file_at, 1 write_file_at, 2 grow_file
  } cases[] = {
      {FsOp::seek, 1005, 0}, {FsOp::read, 6, 0},    {FsOp::close, 1005, 0},
      {FsOp::seek, 1005, 1}, {FsOp::write, 101, 1}, {FsOp::close, 1005, 1},
      {FsOp::size, 1005, 2}, {FsOp::write, 101, 2}, {FsOp::close, 1005, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(fs_op_name(c.op)) + " in function " + std::to_string(c.which));
    fs_.reset_counts();
    fs_.fail(c.op, 1, c.code);
    std::uint16_t result = 0;
    switch (c.which) {
      case 0:
        result = read_file_at(fs_, dir_.file("f"), buf, 4, 0);
        break;
      case 1:
        result = write_file_at(fs_, dir_.file("f"), "ab", 2, 0);
        break;
      default:
        result = grow_file(fs_, dir_.file("f"), 20000);
        break;
    }
    EXPECT_EQ(result, c.code);
    // In the rows where a step before the close fails, this holds only because finish records that
    // code again after the successful close.
    EXPECT_EQ(last_io_error, c.code);
    // One close per call, whether the failure came before the close or from the close itself.
    EXPECT_EQ(fs_.calls(FsOp::close), 1);
    fs_.fail(c.op, 0, 0);
  }
}

TEST_F(FileUtilsTest, FileVanishingBetweenTestAndOpenIsReported) {
  dir_.write("f", "0123456789");
  char buf[4];
  // The hook removes the file after the lookup has found it and before it is opened. The result is
  // therefore 2 from the open, not the 8888 of a failed lookup.
  fs_.before_next(FsOp::open, [&] { std::filesystem::remove(dir_.file("f")); });
  EXPECT_EQ(read_file_at(fs_, dir_.file("f"), buf, 4, 0), 2);

  dir_.write("f", "0123456789");
  fs_.before_next(FsOp::open, [&] { std::filesystem::remove(dir_.file("f")); });
  // The open fails with 2 as well: once the lookup has found a file, the write does not fall back
  // to creating one.
  EXPECT_EQ(write_file_at(fs_, dir_.file("f"), "ab", 2, 0), 2);
}

TEST_F(FileUtilsTest, TempFileNameIsFreeAndNeverAMessageName) {
  // With or without a trailing slash, the directory must be followed by exactly one '/' in the
  // name.
  for (const std::string& dir : {dir_.path(), dir_.path() + "/"}) {
    const std::string name = temp_file_name(fs_, dir);
    // Searching backwards from position 0 can match only there, so this tests that the name starts
    // with the directory.
    ASSERT_EQ(name.rfind(dir_.path() + "/", 0), 0u) << name;
    EXPECT_EQ(name.find('/', dir_.path().size() + 1), std::string::npos) << name;
    fs_.reset_counts();
    EXPECT_FALSE(file_exists(fs_, name));
    EXPECT_EQ(fs_.calls(FsOp::list_dir), 0);  // opening it must not list the directory
    EXPECT_FALSE(std::filesystem::exists(name));
    const std::string base = name.substr(name.rfind('/') + 1);
    // Without a dot the name cannot end in ".msg".
    EXPECT_EQ(base.find('.'), std::string::npos) << name;
  }
  EXPECT_EQ(temp_file_name(fs_, dir_.file("missing")), "");
  // The failed close withholds the name, but the delete must still have run, as the empty
  // directory below shows.
  fs_.fail(FsOp::close, 1, 1005);
  EXPECT_EQ(temp_file_name(fs_, dir_.path()), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));  // the unique file is gone
}

TEST_F(FileUtilsTest, MakePathCreatesOutermostFirstAndNeverTheRoot) {
  const std::string root = dir_.path();
  // `made` lists the directories that must be missing before the call and present after it. Rows
  // build on each other: the third repeats the first path and expects no mkdir at all, since it
  // exists by then. The doubled slash in the second row yields no extra directory.
  const struct {
    std::string path;
    bool ok;
    std::vector<std::string> made;
  } cases[] = {
      {root + "/A/B", true, {root + "/A", root + "/A/B"}},
      {root + "/C//D/", true, {root + "/C", root + "/C//D"}},
      {root + "/A/B", true, {}},
      {"/", true, {}},
      {"", true, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> made;
    for (const auto& p : c.made) ASSERT_FALSE(std::filesystem::exists(p)) << p;
    fs_.reset_counts();
    EXPECT_EQ(make_path(fs_, c.path), c.ok) << c.path;
    for (const auto& p : c.made) EXPECT_TRUE(std::filesystem::is_directory(p)) << p;
    if (c.made.empty()) {
      EXPECT_EQ(fs_.calls(FsOp::mkdir), 0) << c.path;
    }
  }
  dir_.write("file", "");
  // A regular file stands where a parent is needed, so nothing can be created below it and the
  // final check gives false.
  EXPECT_FALSE(make_path(fs_, root + "/file/sub"));
  EXPECT_TRUE(directory_exists(fs_, root + "/A/B/"));
  EXPECT_FALSE(directory_exists(fs_, root + "/file"));
  EXPECT_TRUE(directory_exists(fs_, ""));
}

TEST_F(FileUtilsTest, MakePathOfARelativePathWorksBelowTheCurrentDirectory) {
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const bool ok = make_path(fs_, "A/B/");
  // The current directory belongs to the whole process, so it is put back before the results are
  // checked.
  std::filesystem::current_path(saved);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("A/B")));
}

TEST_F(FileUtilsTest, RenameNeverReplacesTheTargetNorACaseVariant) {
  dir_.write("tmp", "new");
  dir_.write("12.MSG", "old");
  dir_.write("13.msg", "old");
  // "12.MSG" blocks "12.msg" through the letter-case lookup, while "13.msg" below is an exact
  // match; both give 5.
  EXPECT_EQ(rename_file(fs_, dir_.file("tmp"), dir_.file("12.msg")), 5);
  EXPECT_EQ(rename_file(fs_, dir_.file("tmp"), dir_.file("13.msg")), 5);
  EXPECT_EQ(last_io_error, 5);
  EXPECT_EQ(dir_.read("12.MSG"), "old");
  EXPECT_EQ(dir_.read("13.msg"), "old");
  EXPECT_FALSE(dir_.has("12.msg"));
  EXPECT_EQ(rename_file(fs_, dir_.file("tmp"), dir_.file("14.msg")), 0);
  EXPECT_EQ(dir_.read("14.msg"), "new");
  EXPECT_FALSE(dir_.has("tmp"));
  // The successful rename has taken "tmp" away, so the source is missing now.
  EXPECT_EQ(rename_file(fs_, dir_.file("tmp"), dir_.file("15.msg")), 2);
}

TEST_F(FileUtilsTest, DeleteFindsTheFileWhateverItsLetterCase) {
  dir_.write("12.msg", "");
  EXPECT_EQ(delete_file(fs_, dir_.file("12.MSG")), 0);
  EXPECT_FALSE(dir_.has("12.msg"));
  // Nothing matches any more; the delete is still passed to the system, which answers 2.
  EXPECT_EQ(delete_file(fs_, dir_.file("12.MSG")), 2);
}

TEST_F(FileUtilsTest, MessageListingTakesVisibleRegularMsgFilesOnly) {
  // The first three names differ only in the letter case of the ending. The others fail by name:
  // hidden, another ending, and "msg" without a dot.
  for (const char* name : {"1.msg", "2.MSG", "3.Msg", ".4.msg", "8.txt", "msg"})
    dir_.write(name, "");
  // From here on the names all fit and the kind decides: a directory, a link to a file, a dangling
  // link, a link to a directory and a FIFO. Only "6.msg", which leads to a regular file, may be
  // visited.
  dir_.make_dir("5.msg");
  dir_.make_link("1.msg", "6.msg");
  dir_.make_link("none", "7.msg");
  dir_.make_link("5.msg", "10.msg");
  dir_.make_fifo("9.msg");
  // A set makes the comparison independent of the order in which the system lists the entries.
  std::set<std::string> seen;
  EXPECT_EQ(list_message_files(fs_, dir_.path(), [&](std::string_view n) { seen.emplace(n); }), 0);
  EXPECT_EQ(seen, (std::set<std::string>{"1.msg", "2.MSG", "3.Msg", "6.msg"}));

  seen.clear();
  EXPECT_EQ(
      list_message_files(fs_, dir_.file("missing"), [&](std::string_view n) { seen.emplace(n); }),
      2);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace pellmor
