/*
 * Checks which serials come out and what the sequence file holds afterwards, working in a
 * temporary directory. PosixFileSystem serves the tests that look at results, FakeFileSystem those
 * that count locks or make an operation fail. Most draw their serials through take() and compare
 * them with kNow plus an offset or with a stored value counted on. The path and the control line
 * are tested without a file, and the last test sets two threads on one sequence file.
 */
#include "generator/msgid_sequence.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/fake_file_system.h"
#include "files/posix_file_system.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::TempDir;

// The low digits are zero, so an offset can be read straight from the file: kNow + 3 is stored as
// "67000003".
constexpr std::uint32_t kNow = 0x67000000;

// Goes on after a failure, so the list has `count` entries in any case, with 0 in place of a
// serial that was not given.
std::vector<std::uint32_t> take(MsgidSequence& sequence, int count) {
  std::vector<std::uint32_t> serials;
  for (int i = 0; i < count; ++i) {
    std::uint32_t serial = 0;
    EXPECT_EQ(sequence.next(serial), 0) << sequence.error_line(0);
    serials.push_back(serial);
  }
  return serials;
}

TEST(MsgidSequenceTest, DefaultPathFollowsXdgStateHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> path;
  };
  // An end slash on either variable must not be doubled, an empty or relative first value falls
  // through to HOME, and with neither of use there is no path.
  for (const Case& c : std::vector<Case>{
           {"/var/state", "/home/sysop", "/var/state/pellmor/msgid.seq"},
           {"/var/state/", nullptr, "/var/state/pellmor/msgid.seq"},
           {nullptr, "/home/sysop", "/home/sysop/.local/state/pellmor/msgid.seq"},
           {"", "/home/sysop/", "/home/sysop/.local/state/pellmor/msgid.seq"},
           {"relative/state", "/home/sysop", "/home/sysop/.local/state/pellmor/msgid.seq"},
           {nullptr, nullptr, std::nullopt},
           {"", "", std::nullopt},
       }) {
    EXPECT_EQ(default_msgid_sequence_path(c.xdg, c.home), c.path)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(MsgidSequenceTest, LineShowsTheAddressAsTheOriginLineAndEightHexDigits) {
  EXPECT_EQ(msgid_line({2, 5020, 1, 0}, 0x6700abcd), "\x01MSGID: 2:5020/1 6700abcd");
  // A point number other than 0 is shown after a dot, and 0x1f gets six zeros in front.
  EXPECT_EQ(msgid_line({2, 5020, 1, 5}, 0x1f), "\x01MSGID: 2:5020/1.5 0000001f");
}

TEST(MsgidSequenceTest, NewFileStartsAtNowAndRunsContinueAfterEveryReservedBlock) {
  TempDir dir;
  PosixFileSystem fs;
  const std::string path = dir.file("state/pellmor/msgid.seq");
  {
    // The three expected serials are reserved at the first call, although just two are drawn.
    MsgidSequence first(fs, path, kNow, 3, true);  // the directories are made
    EXPECT_EQ(take(first, 2), (std::vector<std::uint32_t>{kNow, kNow + 1}));
  }
  // The first run reserved 3 and used 2: the next run starts after all 3.
  EXPECT_EQ(dir.read("state/pellmor/msgid.seq"), "67000003\n");
  // Each of the two calls reserves a single serial, the second because the expected count is
  // already reached, so the file goes from 67000003 through 67000004 to 67000005.
  MsgidSequence second(fs, path, kNow + 500, 1, false);  // the time no longer matters
  EXPECT_EQ(take(second, 2), (std::vector<std::uint32_t>{kNow + 3, kNow + 4}));
  EXPECT_EQ(dir.read("state/pellmor/msgid.seq"), "67000005\n");
}

TEST(MsgidSequenceTest, StoredSerialsAreTakenAsWrittenAndWrapAround) {
  TempDir dir;
  PosixFileSystem fs;
  struct Case {
    const char* stored;
    std::vector<std::uint32_t> serials;
    const char* after;
  };
  // Each row expects as many serials as it lists, so one block covers them and `after` is the
  // first plus their number: abc + 2 is abe. In the last row the block runs past ffffffff, and 0
  // is handed out like any other serial.
  for (const Case& c : std::vector<Case>{
           {"", {kNow, kNow + 1}, "67000002\n"},  // empty: as new
           {"0000ffff\n", {0xffff, 0x10000}, "00010001\n"},
           {"  ABC\r\n", {0xabc, 0xabd}, "00000abe\n"},
           {"fffffffe\n", {0xfffffffe, 0xffffffff, 0}, "00000001\n"},
       }) {
    dir.write("msgid.seq", c.stored);
    MsgidSequence sequence(fs, dir.file("msgid.seq"), kNow, c.serials.size(), false);
    EXPECT_EQ(take(sequence, c.serials.size()), c.serials) << c.stored;
    EXPECT_EQ(dir.read("msgid.seq"), c.after) << c.stored;
  }
}

TEST(MsgidSequenceTest, LongRunsTakeTheLockOncePerBlock) {
  TempDir dir;
  FakeFileSystem fs;
  MsgidSequence sequence(fs, dir.file("msgid.seq"), kNow, 2500, false);
  const std::vector<std::uint32_t> serials = take(sequence, 2500);
  // The 2500 serials come in blocks of 1000, 1000 and 500, with one lock for each.
  EXPECT_EQ(fs.calls(FsOp::lock), 3);
  EXPECT_EQ(std::set<std::uint32_t>(serials.begin(), serials.end()).size(), 2500u);
  EXPECT_EQ(serials.back(), kNow + 2499);
  // More than the run expected: one at a time from then on.
  take(sequence, 2);
  EXPECT_EQ(fs.calls(FsOp::lock), 5);
}

TEST(MsgidSequenceTest, FailuresHandNothingOutAndSayWhatFailed) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* stored;  // nullptr: no file
    FsOp op;
    std::uint16_t code;
    std::string line;
  };
  const std::string path = dir.file("msgid.seq");
  // Rows with code 0 fail by what is on the disk, and their `op` is not used; the others have a
  // sound file and one operation made to fail. A failed close is worded as a writing error,
  // because the block is not taken until the close succeeds.
  for (const Case& c : std::vector<Case>{
           {"missing directory", nullptr, FsOp::stat, 0,
            "Error opening " + dir.file("none/msgid.seq") + ": No such file or directory"},
           {"garbage", "serial 12\n", FsOp::stat, 0,
            "Error reading " + path + ": not a MSGID sequence file (8 hex digits expected)"},
           {"too many digits", "123456789\n", FsOp::stat, 0,
            "Error reading " + path + ": not a MSGID sequence file (8 hex digits expected)"},
           {"lock refused", "00000010\n", FsOp::lock, 1038,
            "Error locking " + path + ": Function not implemented"},
           {"read fails", "00000010\n", FsOp::read, 1005,
            "Error reading " + path + ": Input/output error"},
           {"write fails", "00000010\n", FsOp::write, 101,
            "Error writing " + path + ": No space left on device"},
           {"close fails", "00000010\n", FsOp::close, 1005,
            "Error writing " + path + ": Input/output error"},
       }) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    std::string name = path;
    if (c.stored == nullptr) {
      // The directory "none" is never made and make_directory is false below, so creating the file
      // has to fail.
      name = dir.file("none/msgid.seq");
    } else {
      dir.write("msgid.seq", c.stored);
    }
    if (c.code != 0) fs.fail(c.op, 1, c.code);
    MsgidSequence sequence(fs, name, kNow, 1, false);
    // A value that no row's file would lead to, so that any write to `serial` by a failed next()
    // shows.
    std::uint32_t serial = 12345;
    const std::uint16_t code = sequence.next(serial);
    ASSERT_NE(code, 0);
    EXPECT_EQ(serial, 12345u);
    EXPECT_EQ(sequence.error_line(code), c.line);
  }
}

TEST(MsgidSequenceTest, CheckTakesNothingAndChangesNothing) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("good.seq", "0000abcd\n");
  // Eight characters pass the length test, so it is the "g" that gets this file refused.
  dir.write("bad.seq", "abcdefgh\n");
  const struct {
    std::string path;
    bool make_directory;
    std::string line;  // empty: usable
  } cases[] = {
      {dir.file("good.seq"), false, ""},
      {dir.file("new.seq"), false, ""},
      {dir.file("state/pellmor/msgid.seq"), true, ""},
      {dir.file("none/msgid.seq"), false,
       "Error opening " + dir.file("none/msgid.seq") + ": No such file or directory"},
      {dir.file("bad.seq"), false,
       "Error reading " + dir.file("bad.seq") +
           ": not a MSGID sequence file (8 hex digits expected)"},
  };
  for (const auto& c : cases) {
    MsgidSequence sequence(fs, c.path, kNow, 1, c.make_directory);
    const std::uint16_t code = sequence.check();
    EXPECT_EQ(code == 0 ? "" : sequence.error_line(code), c.line) << c.path;
  }
  // "new.seq" and "state" were found usable, yet neither may have been made.
  EXPECT_EQ(dir.names(), (std::set<std::string>{"bad.seq", "good.seq"}));
  EXPECT_EQ(dir.read("good.seq"), "0000abcd\n");
}

// Two runs at the same time, each taking one serial per lock, never get the same serial.
TEST(MsgidSequenceTest, RunsAtTheSameTimeNeverShareASerial) {
  TempDir dir;
  constexpr int kEach = 400;
  std::vector<std::uint32_t> got[2];
  std::vector<std::thread> runs;
  for (auto& serials : got) {
    runs.emplace_back([&dir, &serials] {
      // Each thread has its own file system object and its own result list, so the sequence file
      // is all that the two work on together.
      PosixFileSystem fs;
      for (int i = 0; i < kEach; ++i) {
        // A fresh object each time: every serial is a reservation of its own.
        MsgidSequence sequence(fs, dir.file("msgid.seq"), kNow, 1, false);
        std::uint32_t serial = 0;
        // A failed call adds nothing to the list and so shows in the count of 800 below.
        if (sequence.next(serial) == 0) serials.push_back(serial);
      }
    });
  }
  // Both threads write into `got` by reference, so it may be read only after they have ended.
  for (std::thread& run : runs) run.join();
  std::set<std::uint32_t> all(got[0].begin(), got[0].end());
  all.insert(got[1].begin(), got[1].end());
  EXPECT_EQ(got[0].size() + got[1].size(), 2u * kEach);
  EXPECT_EQ(all.size(), 2u * kEach);
  // 800 different serials starting at kNow with kNow + 799 as the highest leave no gap: every
  // reservation followed directly on the one before.
  EXPECT_EQ(*all.rbegin(), kNow + 2 * kEach - 1);
}

}  // namespace
}  // namespace pellmor
