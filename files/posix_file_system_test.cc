/*
 * Runs PosixFileSystem against the real kernel: a test lays out entries through dir_, calls fs_,
 * then checks the returned code and, where it matters, what is left on disk. Code 0 is success, 2
 * a missing name and 5 a refusal, while errors such as EINVAL come back as 1000 plus errno.
 * Because 5 covers several causes, some tests also ask last_failure_errno. Handles that were
 * opened are closed through fs_, and dir_ is used directly to look at the result without the code
 * under test.
 */
#include "files/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "testing/temp_dir.h"

namespace pellmor {
namespace {

// GoogleTest builds a new fixture for each test, so neither entries nor the remembered failure
// pass from one test to the next.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  PosixFileSystem fs_;
};

TEST_F(PosixFileSystemTest, OpenRefusesAnythingButRegularFilesWithoutBlocking) {
  dir_.make_dir("d");
  dir_.make_fifo("fifo");  // opening it for reading would wait for a writer
  for (const char* name : {"d", "fifo"}) {
    for (OpenAccess access : {OpenAccess::read, OpenAccess::read_write}) {
      FileHandle h;
      EXPECT_EQ(fs_.open(dir_.file(name), access, h), 5) << name;
      EXPECT_FALSE(h.is_open());
    }
    FileHandle h;
    // With exclusive false an existing name is acceptable, so the 5 comes from the kind of entry
    // and not from the name being taken.
    EXPECT_EQ(fs_.create(dir_.file(name), false, h), 5) << name;
  }
  FileHandle h;
  // The device itself opens without trouble; only its type makes it unfit here, whereas
  // open_stream below accepts it.
  EXPECT_EQ(fs_.open("/dev/null", OpenAccess::read, h), 5);
  EXPECT_EQ(fs_.open(dir_.file("missing"), OpenAccess::read, h), 2);
  EXPECT_EQ(fs_.open(dir_.file("missing/x"), OpenAccess::read, h), 2);
}

TEST_F(PosixFileSystemTest, StreamsAreAnythingReadableButADirectory) {
  dir_.write("f", "abc");
  dir_.make_dir("d");
  const struct {
    std::string name;
    std::uint16_t code;
    EntryType type;
    std::string bytes;
  } cases[] = {
      {dir_.file("f"), 0, EntryType::regular, "abc"},
      {"/dev/null", 0, EntryType::other, ""},
      {dir_.file("d"), 5, EntryType::other, ""},
      {dir_.file("missing"), 2, EntryType::other, ""},
  };
  // For rows with a failing code the type and bytes columns are not compared, since the loop goes
  // on to the next row first.
  for (const auto& c : cases) {
    FileHandle h;
    EntryType type = EntryType::other;
    EXPECT_EQ(fs_.open_stream(c.name, h, type), c.code) << c.name;
    if (c.code != 0) {
      EXPECT_FALSE(h.is_open()) << c.name;
      continue;
    }
    EXPECT_EQ(type, c.type) << c.name;
    char buffer[16];
    std::uint16_t done = 0;
    // End of input is success with done 0, so /dev/null yields the empty string rather than an
    // error.
    EXPECT_EQ(fs_.read(h, buffer, sizeof buffer, done), 0) << c.name;
    EXPECT_EQ(std::string(buffer, done), c.bytes) << c.name;
    fs_.close(h);
  }
}

TEST_F(PosixFileSystemTest, OutputStreamsAreWrittenInPlaceAndNeverMade) {
  dir_.write("f", "old bytes");
  dir_.make_dir("d");
  dir_.make_fifo("fifo");
  FileHandle h;
  EntryType type = EntryType::other;
  ASSERT_EQ(fs_.open_output_stream(dir_.file("f"), h, type), 0);
  EXPECT_EQ(type, EntryType::regular);
  std::uint16_t done = 0;
  // Three bytes at position 0 replace "old" and leave " bytes", which gives "new bytes"; an open
  // that truncated would leave just "new".
  EXPECT_EQ(fs_.write(h, "new", 3, done), 0);
  fs_.close(h);
  EXPECT_EQ(dir_.read("f"), "new bytes");  // never emptied

  ASSERT_EQ(fs_.open_output_stream("/dev/null", h, type), 0);
  EXPECT_EQ(type, EntryType::other);
  fs_.close(h);
  ASSERT_EQ(fs_.open_output_stream("/dev/full", h, type), 0);
  // /dev/full opens normally but fails each write with ENOSPC, so a full disk shows up at the
  // write, as 101.
  EXPECT_EQ(fs_.write(h, "x", 1, done), 101);
  fs_.close(h);

  EXPECT_EQ(fs_.open_output_stream(dir_.file("d"), h, type), 5);
  EXPECT_EQ(fs_.last_failure_errno(), EISDIR);
  // A non-blocking open for writing fails with ENXIO when nobody reads the FIFO; a blocking one
  // would hang the test here.
  EXPECT_EQ(fs_.open_output_stream(dir_.file("fifo"), h, type), 1000 + ENXIO);  // no reader
  EXPECT_EQ(fs_.open_output_stream(dir_.file("missing"), h, type), 2);
  EXPECT_FALSE(dir_.has("missing"));
}

TEST_F(PosixFileSystemTest, RenameReplacingReplacesAndModesAreSetAndSeen) {
  dir_.write("new", "N");
  dir_.write("old", "O");
  FileHandle h;
  ASSERT_EQ(fs_.open(dir_.file("new"), OpenAccess::read, h), 0);
  // A handle opened for reading is enough, because changing the mode depends on owning the file,
  // not on write access.
  EXPECT_EQ(fs_.set_mode(h, 0640), 0);
  fs_.close(h);
  EXPECT_EQ(fs_.rename_replacing(dir_.file("new"), dir_.file("old")), 0);
  EXPECT_FALSE(dir_.has("new"));
  EXPECT_EQ(dir_.read("old"), "N");
  FileStat st;
  ASSERT_EQ(fs_.stat(dir_.file("old"), st), 0);
  // The mode belongs to the file, not the name, so finding 0640 under "old" shows that the file
  // itself moved. The value holds permission bits alone, without the file type bits.
  EXPECT_EQ(st.mode, 0640u);
  EXPECT_EQ(fs_.rename_replacing(dir_.file("new"), dir_.file("old")), 2);
}

TEST_F(PosixFileSystemTest, AFifoIsReadFromAWriterThatComesLater) {
  dir_.make_fifo("fifo");
  // The delay lets open_stream get there first. If it returned without waiting for a writer, the
  // first read could report end of input and "got" would stay empty.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream(dir_.file("fifo"), std::ios::binary) << "late words";
  });
  FileHandle h;
  EntryType type = EntryType::regular;
  ASSERT_EQ(fs_.open_stream(dir_.file("fifo"), h, type), 0);
  EXPECT_EQ(type, EntryType::other);
  std::string got;
  // Smaller than the ten bytes sent, so the loop needs at least three reads and ends when the
  // writer has closed its side.
  char buffer[4];
  std::uint16_t done = 0;
  while (fs_.read(h, buffer, sizeof buffer, done) == 0 && done > 0) got.append(buffer, done);
  EXPECT_EQ(got, "late words");
  fs_.close(h);
  writer.join();
}

TEST_F(PosixFileSystemTest, TheLastFailureKeepsItsSystemErrorNumber) {
  dir_.make_dir("d");
  FileHandle h;
  EntryType type;
  EXPECT_EQ(fs_.open_stream(dir_.file("d"), h, type), 5);
  EXPECT_EQ(fs_.last_failure_errno(), EISDIR);
  EXPECT_EQ(fs_.open(dir_.file("d"), OpenAccess::read, h), 5);
  EXPECT_EQ(fs_.last_failure_errno(), EISDIR);
  EXPECT_EQ(fs_.open(dir_.file("missing"), OpenAccess::read, h), 2);
  EXPECT_EQ(fs_.last_failure_errno(), ENOENT);
  // Success leaves the cause of the latest failure alone.
  FileStat st;
  EXPECT_EQ(fs_.stat(dir_.path(), st), 0);
  EXPECT_EQ(fs_.last_failure_errno(), ENOENT);
}

TEST_F(PosixFileSystemTest, CreateNeverTruncatesAndExclusiveRefusesTakenNames) {
  dir_.write("f", "keep");
  FileHandle h;
  ASSERT_EQ(fs_.create(dir_.file("f"), false, h), 0);
  // Starts at a value no file can have, so a size that was never stored can't pass.
  std::int64_t size = -1;
  EXPECT_EQ(fs_.size(h, size), 0);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(fs_.close(h), 0);
  EXPECT_EQ(dir_.read("f"), "keep");
  EXPECT_EQ(fs_.create(dir_.file("f"), true, h), 5);
}

TEST_F(PosixFileSystemTest, RenameNeverReplaces) {
  dir_.write("a", "A");
  dir_.write("b", "B");
  // Plain POSIX rename would silently replace "b", hence the check that both files keep their
  // contents.
  EXPECT_EQ(fs_.rename_no_replace(dir_.file("a"), dir_.file("b")), 5);
  EXPECT_EQ(dir_.read("a"), "A");
  EXPECT_EQ(dir_.read("b"), "B");
  EXPECT_EQ(fs_.rename_no_replace(dir_.file("a"), dir_.file("c")), 0);
  EXPECT_FALSE(dir_.has("a"));
  EXPECT_EQ(dir_.read("c"), "A");
}

TEST_F(PosixFileSystemTest, ExclusiveLockHoldsOffOtherHandlesUntilClosed) {
  dir_.write("seq", "1");
  FileHandle holder;
  ASSERT_EQ(fs_.create(dir_.file("seq"), false, holder), 0);
  ASSERT_EQ(fs_.lock_exclusive(holder), 0);
  // Another handle of the same file, as another program would have it.
  const int other = ::open(dir_.file("seq").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // flock locks belong to the open file, so this separate open conflicts even within one process.
  // LOCK_NB makes the conflict return at once instead of waiting.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(fs_.close(holder), 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  EXPECT_NE(fs_.lock_exclusive(FileHandle{}), 0);
}

TEST_F(PosixFileSystemTest, ListingGivesEveryEntryWithItsTypeOrUnknownForLinks) {
  dir_.write("file", "");
  dir_.write(".hidden", "");
  dir_.make_dir("dir");
  dir_.make_fifo("fifo");
  dir_.make_link("file", "link");
  std::map<std::string, EntryType> seen;
  ASSERT_EQ(fs_.list_dir(dir_.path(),
                         [&](const DirEntry& e) {
                           seen[std::string(e.name)] = e.type;
                           return true;
                         }),
            0);
  // Comparing whole maps also proves that "." and ".." are not reported. "link" is unknown
  // although it leads to a regular file, so a caller wanting the target's type must ask stat.
  const std::map<std::string, EntryType> expected = {{"file", EntryType::regular},
                                                     {".hidden", EntryType::regular},
                                                     {"dir", EntryType::directory},
                                                     {"fifo", EntryType::other},
                                                     {"link", EntryType::unknown}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(fs_.list_dir(dir_.file("nope"), [](const DirEntry&) { return true; }), 2);
}

TEST_F(PosixFileSystemTest, LstatSeesLinksThemselves) {
  dir_.write("file", "abc");
  dir_.make_link("file", "link");
  dir_.make_link("missing", "dangling");
  const struct {
    const char* name;
    std::uint16_t stat_code;
    std::uint16_t lstat_code;
    EntryType lstat_type;
  } cases[] = {{"file", 0, 0, EntryType::regular},
               {"link", 0, 0, EntryType::unknown},
               {"dangling", 2, 0, EntryType::unknown},
               {"none", 2, 2, EntryType::other}};
  for (const auto& c : cases) {
    FileStat st;
    EXPECT_EQ(fs_.stat(dir_.file(c.name), st), c.stat_code) << c.name;
    // Clears what stat stored: for "link" that describes the target, and a leftover type would
    // hide an lstat that stored nothing.
    st = FileStat{};
    EXPECT_EQ(fs_.lstat(dir_.file(c.name), st), c.lstat_code) << c.name;
    EXPECT_EQ(st.type, c.lstat_type) << c.name;
  }
}

// A symbolic link is followed once, when the directory is opened: re-pointed later, it
// leads the opened directory's names nowhere else. A removed directory tells it has no
// name left.
TEST_F(PosixFileSystemTest, AnOpenedDirectoryIsNotReachedThroughItsLinkAgain) {
  dir_.make_dir("first");
  dir_.make_dir("second");
  dir_.make_link("first", "link");
  DirHandle d;
  ASSERT_EQ(fs_.open_dir(dir_.file("link"), d), 0);
  // From here the path "link" leads to "second", while d must go on meaning "first".
  ASSERT_EQ(::unlink(dir_.file("link").c_str()), 0);
  dir_.make_link("second", "link");

  FileHandle file;
  ASSERT_EQ(fs_.create_at(d, "a", true, file), 0);
  EXPECT_EQ(fs_.close(file), 0);
  EXPECT_TRUE(dir_.has("first/a"));
  EXPECT_FALSE(dir_.has("second/a"));

  // rmdir takes only empty directories, so "a" has to go first.
  ASSERT_EQ(fs_.unlink_at(d, "a"), 0);
  ASSERT_EQ(::rmdir(dir_.file("first").c_str()), 0);
  FileStat st;
  // The open handle keeps the removed directory alive, so "." still resolves, but nothing can be
  // created in it any more.
  ASSERT_EQ(fs_.stat_at(d, ".", st), 0);
  EXPECT_EQ(st.links, 0u);
  EXPECT_EQ(fs_.create_at(d, "b", true, file), 2);
  fs_.close_dir(d);
}

TEST_F(PosixFileSystemTest, RefusesBadNamesAndPositions) {
  dir_.write("f", "x");
  // Cut at the zero byte this would name the existing "f", so the unlink below would delete the
  // wrong file if the name were passed on.
  const std::string cut = dir_.file("f") + std::string(1, '\0') + "tail";
  FileHandle h;
  EXPECT_EQ(fs_.open(cut, OpenAccess::read, h), 1000 + EINVAL);
  EXPECT_EQ(fs_.unlink(cut), 1000 + EINVAL);
  EXPECT_TRUE(dir_.has("f"));
  ASSERT_EQ(fs_.open(dir_.file("f"), OpenAccess::read, h), 0);
  EXPECT_EQ(fs_.seek(h, -1), 1000 + EINVAL);
  EXPECT_EQ(fs_.close(h), 0);
}

TEST_F(PosixFileSystemTest, UniqueFilesAreNewAndDotless) {
  std::string a, b;
  FileHandle ha, hb;
  ASSERT_EQ(fs_.make_unique_file(dir_.path() + "/", a, ha), 0);
  ASSERT_EQ(fs_.make_unique_file(dir_.path() + "/", b, hb), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir_.path() + "/", 0), 0u);
  // The search starts after the directory's path, so a dot in the temporary directory's own name
  // doesn't count.
  EXPECT_EQ(a.find('.', dir_.path().size()), std::string::npos);
  fs_.close(ha);
  fs_.close(hb);

  // Readable by others as the umask allows, like any new file: a tosser may run under
  // another account.
  const mode_t old_mask = ::umask(022);
  std::string c;
  FileHandle hc;
  ASSERT_EQ(fs_.make_unique_file(dir_.path() + "/", c, hc), 0);
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat(c.c_str(), &st), 0);
  // A new file's usual 0666 less the umask 022 gives 0644; a file made private to its owner, 0600,
  // would fail here.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  fs_.close(hc);
}

}  // namespace
}  // namespace pellmor
