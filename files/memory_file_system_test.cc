// The file system in memory answers as the system's does: the same steps run against
// PosixFileSystem in a scratch directory and against MemoryFileSystem, with the same
// codes and results expected of both.
#include "files/memory_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "files/posix_file_system.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

// The code expected of both file systems for EINVAL, from a negative seek or a name with a zero
// byte: a system error number offset from errno_base, not a DOS code like access_denied.
constexpr std::uint16_t kEinval = io_code::errno_base + 22;

// The parameter picks the implementation: false runs a test on PosixFileSystem, true on
// MemoryFileSystem. GoogleTest builds a new fixture for each run, so a test starts in an empty
// base directory and may compare whole listings of it.
class FileSystemContract : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      memory_ = std::make_unique<MemoryFileSystem>();
      // The base directory must exist first, since create and mkdir refuse a name whose parent is
      // missing. A failure here skips the test body.
      ASSERT_TRUE(memory_->make_dirs("/scratch/area"));
      base_ = "/scratch/area/";
    } else {
      posix_ = std::make_unique<PosixFileSystem>();
      // The final '/' matters: at() only appends a name to base_, and make_unique_file takes base_
      // itself as the prefix of the names it makes.
      base_ = dir_.path() + "/";
    }
  }
  // SetUp fills exactly one of the two pointers, so a null memory_ means the Posix run. The cast
  // gives both arms of the conditional a common type.
  FileSystem& fs() { return memory_ ? static_cast<FileSystem&>(*memory_) : *posix_; }
  std::string at(const std::string& name) const { return base_ + name; }

  // Rewinds first, so the result starts at the file's first byte wherever the handle stood, and
  // leaves the handle open. One read of at most 100 bytes is enough for the short files here.
  std::string read_all(FileHandle file) {
    std::string bytes(100, '\0');
    std::uint16_t done = 0;
    EXPECT_EQ(fs().seek(file, 0), 0);
    EXPECT_EQ(fs().read(file, bytes.data(), 100, done), 0);
    bytes.resize(done);
    return bytes;
  }
  // A set, because a directory listing has no promised order. The '/' added to directories lets
  // one comparison check names and types together, as in {"a", "b", "d/"}.
  std::set<std::string> names(const std::string& dir) {
    std::set<std::string> result;
    EXPECT_EQ(fs().list_dir(dir,
                            [&](const DirEntry& e) {
                              result.emplace(std::string(e.name) +
                                             (e.type == EntryType::directory ? "/" : ""));
                              return true;
                            }),
              0);
    return result;
  }

  test_support::TempDir dir_;
  std::unique_ptr<PosixFileSystem> posix_;
  std::unique_ptr<MemoryFileSystem> memory_;
  std::string base_;
};

TEST_P(FileSystemContract, FilesAreCreatedReadWrittenAndNeverTruncated) {
  FileHandle file;
  ASSERT_EQ(fs().create(at("a"), true, file), 0);
  std::uint16_t done = 0;
  EXPECT_EQ(fs().write(file, "hello", 5, done), 0);
  EXPECT_EQ(done, 5);
  EXPECT_EQ(fs().seek(file, 1), 0);
  char buffer[10] = {};
  EXPECT_EQ(fs().read(file, buffer, 10, done), 0);
  EXPECT_EQ(std::string(buffer, done), "ello");
  EXPECT_EQ(fs().read(file, buffer, 10, done), 0);  // at the end: nothing, no error
  EXPECT_EQ(done, 0);
  EXPECT_EQ(fs().seek(file, 8), 0);  // past the end: the gap reads as zeros
  EXPECT_EQ(fs().write(file, "!", 1, done), 0);
  // 5 bytes of "hello", 3 zeros for offsets 5 to 7 and the "!" at 8 make 9. Without the explicit
  // length the expected string would end at its first zero.
  EXPECT_EQ(read_all(file), std::string("hello\0\0\0!", 9));
  EXPECT_EQ(fs().seek(file, -1), kEinval);
  EXPECT_EQ(fs().truncate(file, 4), 0);
  std::int64_t size = 0;
  EXPECT_EQ(fs().size(file, size), 0);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(fs().close(file), 0);

  // The name is taken, so an exclusive create is refused; without that flag the next create opens
  // the file and keeps its 4 bytes.
  EXPECT_EQ(fs().create(at("a"), true, file), io_code::access_denied);
  ASSERT_EQ(fs().create(at("a"), false, file), 0);  // opened as it is
  EXPECT_EQ(read_all(file), "hell");
  EXPECT_EQ(fs().close(file), 0);

  ASSERT_EQ(fs().open(at("a"), OpenAccess::read, file), 0);
  EXPECT_EQ(fs().write(file, "x", 1, done), io_code::invalid_handle);
  EXPECT_EQ(fs().close(file), 0);
  ASSERT_EQ(fs().open(at("a"), OpenAccess::write, file), 0);
  EXPECT_EQ(fs().read(file, buffer, 1, done), io_code::invalid_handle);
  EXPECT_EQ(fs().close(file), 0);
}

TEST_P(FileSystemContract, NamesThatLeadNowhere) {
  FileHandle file;
  ASSERT_EQ(fs().create(at("f"), true, file), 0);
  EXPECT_EQ(fs().close(file), 0);
  ASSERT_EQ(fs().mkdir(at("d")), 0);
  FileStat st;
  struct Case {
    std::string name;
    std::uint16_t open, stat;
  };
  // The codes that open and stat must give for each name. A missing parent such as none/ counts as
  // file_not_found, like a missing file, since ENOENT covers both; path_not_found means that a
  // file stands where a directory is needed, as in f/x and f/. The explicit length of the last
  // name keeps its zero byte, which would otherwise cut it to "a".
  const Case cases[] = {
      {at("missing"), io_code::file_not_found, io_code::file_not_found},
      {at("none/f"), io_code::file_not_found, io_code::file_not_found},
      {at("f/x"), io_code::path_not_found, io_code::path_not_found},
      {at("f/"), io_code::path_not_found, io_code::path_not_found},
      {at("d"), io_code::access_denied, 0},  // a directory is no file to open
      {at("d/../f"), 0, 0},
      {at("./d/./../f"), 0, 0},
      {std::string("a\0b", 3), kEinval, kEinval},
  };
  for (const Case& c : cases) {
    const std::uint16_t opened = fs().open(c.name, OpenAccess::read, file);
    EXPECT_EQ(opened, c.open) << c.name;
    // Only a successful open hands over something to close; after a failure `file` may still hold
    // the closed handle of an earlier case.
    if (opened == 0) fs().close(file);
    EXPECT_EQ(fs().stat(c.name, st), c.stat) << c.name;
  }
  EXPECT_EQ(fs().create(at("d"), false, file), io_code::access_denied);
  EXPECT_EQ(fs().create(at("none/g"), false, file), io_code::file_not_found);
  EXPECT_EQ(fs().mkdir(at("d")), io_code::access_denied);
  EXPECT_EQ(fs().mkdir(at("f")), io_code::access_denied);
  EXPECT_EQ(fs().mkdir(at("none/e")), io_code::file_not_found);
  EXPECT_EQ(fs().unlink(at("d")), io_code::access_denied);
  EXPECT_EQ(fs().unlink(at("missing")), io_code::file_not_found);
  std::uint16_t visited = 0;
  auto count = [&](const DirEntry&) { return ++visited, true; };
  EXPECT_EQ(fs().list_dir(at("missing"), count), io_code::file_not_found);
  EXPECT_EQ(fs().list_dir(at("f"), count), io_code::path_not_found);
  EXPECT_EQ(visited, 0);
}

TEST_P(FileSystemContract, StatListRenameAndUnlink) {
  FileHandle file;
  std::uint16_t done = 0;
  ASSERT_EQ(fs().create(at("a"), true, file), 0);
  EXPECT_EQ(fs().write(file, "abc", 3, done), 0);
  EXPECT_EQ(fs().close(file), 0);
  ASSERT_EQ(fs().create(at("b"), true, file), 0);
  EXPECT_EQ(fs().close(file), 0);
  ASSERT_EQ(fs().mkdir(at("d")), 0);

  FileStat a, b, d, again;
  ASSERT_EQ(fs().stat(at("a"), a), 0);
  ASSERT_EQ(fs().stat(at("b"), b), 0);
  ASSERT_EQ(fs().stat(at("d/"), d), 0);
  EXPECT_EQ(a.type, EntryType::regular);
  EXPECT_EQ(a.size, 3);
  EXPECT_EQ(d.type, EntryType::directory);
  EXPECT_EQ(a.device, b.device);
  EXPECT_NE(a.inode, b.inode);
  EXPECT_EQ(names(base_), (std::set<std::string>{"a", "b", "d/"}));

  // This rename and the next three must fail and change nothing; the listings and the inode
  // checked after the successful move would show otherwise.
  EXPECT_EQ(fs().rename_no_replace(at("a"), at("b")), io_code::access_denied);  // never replaced
  EXPECT_EQ(fs().rename_no_replace(at("a"), at("d")), io_code::access_denied);
  EXPECT_EQ(fs().rename_no_replace(at("missing"), at("c")), io_code::file_not_found);
  // On Linux renameat2 answers EINVAL for this, so PosixFileSystem goes on to its hard-link
  // fallback, which refuses a directory. That is why access_denied is expected and not kEinval.
  EXPECT_EQ(fs().rename_no_replace(at("d"), at("d/e")), io_code::access_denied);  // below itself
  ASSERT_EQ(fs().rename_no_replace(at("a"), at("d/c")), 0);
  ASSERT_EQ(fs().stat(at("d/c"), again), 0);
  EXPECT_EQ(again.inode, a.inode);  // the same file under its new name
  EXPECT_EQ(names(at("d")), (std::set<std::string>{"c"}));
  EXPECT_EQ(names(base_), (std::set<std::string>{"b", "d/"}));

  // An unlinked file stays readable through a handle opened before.
  ASSERT_EQ(fs().open(at("d/c"), OpenAccess::read_write, file), 0);
  EXPECT_EQ(fs().unlink(at("d/c")), 0);
  EXPECT_EQ(fs().unlink(at("d/c")), io_code::file_not_found);
  EXPECT_EQ(read_all(file), "abc");
  EXPECT_EQ(fs().close(file), 0);
  EXPECT_EQ(names(at("d")), std::set<std::string>{});
}

TEST_P(FileSystemContract, UniqueFilesAndChangeReports) {
  DirWatch watch;
  // The watch has to begin before the files are made, since changes made earlier are not reported.
  ASSERT_EQ(fs().watch_dir(at("."), watch), 0);
  std::set<std::string> made;
  for (int i = 0; i < 20; ++i) {
    std::string name;
    FileHandle file;
    ASSERT_EQ(fs().make_unique_file(base_, name, file), 0);
    EXPECT_EQ(name.rfind(base_, 0), 0u);
    // Digits and '-': never a dot or a letter, so never a message name in any case.
    EXPECT_EQ(name.find_first_not_of("0123456789-", base_.size()), std::string::npos) << name;
    EXPECT_EQ(fs().close(file), 0);
    made.insert(name.substr(base_.size()));
  }
  // The set drops duplicates, so a size of 20 proves that no name was given twice.
  EXPECT_EQ(made.size(), 20u);
  EXPECT_EQ(names(base_), made);

  std::set<std::string> reported;
  bool complete = false;
  // A set again, as one file can be reported more than once. The call also takes the waiting
  // reports away, so the later read sees only the rename.
  EXPECT_EQ(fs().read_dir_changes(
                watch, [&](std::string_view name) { reported.emplace(name); }, complete),
            0);
  EXPECT_TRUE(complete);
  EXPECT_EQ(reported, made);
  const std::string one = *made.begin();
  ASSERT_EQ(fs().rename_no_replace(at(one), at("1.msg")), 0);
  reported.clear();
  EXPECT_EQ(fs().read_dir_changes(
                watch, [&](std::string_view name) { reported.emplace(name); }, complete),
            0);
  EXPECT_EQ(reported, (std::set<std::string>{one, "1.msg"}));
  EXPECT_TRUE(complete);
  fs().unwatch(watch);

  // A directory that moves can no longer be followed by its name.
  ASSERT_EQ(fs().mkdir(at("d")), 0);
  ASSERT_EQ(fs().watch_dir(at("d"), watch), 0);
  ASSERT_EQ(fs().rename_no_replace(at("d"), at("e")), 0);
  // The read itself succeeds with code 0 and only `complete` turns false, so a caller has to look
  // at both.
  EXPECT_EQ(fs().read_dir_changes(
                watch, [](std::string_view) {}, complete),
            0);
  EXPECT_FALSE(complete);
  fs().unwatch(watch);
}

// Everything done through an opened directory stays in it when its path is moved and
// another directory takes the path.
TEST_P(FileSystemContract, AnOpenedDirectoryIsKeptWhateverItsPathComesToName) {
  ASSERT_EQ(fs().mkdir(at("d")), 0);
  DirHandle d;
  ASSERT_EQ(fs().open_dir(at("d"), d), 0);
  ASSERT_TRUE(d.is_open());
  DirWatch watch;
  // The empty name stands for the opened directory itself. The watch begins before the rename, so
  // it sees the directory move.
  ASSERT_EQ(fs().watch_dir_at(d, "", watch), 0);
  ASSERT_EQ(fs().rename_no_replace(at("d"), at("moved")), 0);
  // From here d leads to "moved", while the path "d" names a new, empty directory. Anything done
  // by path instead of through the handle would land in the wrong one and show in the listings
  // below.
  ASSERT_EQ(fs().mkdir(at("d")), 0);

  FileHandle file;
  ASSERT_EQ(fs().create_at(d, "a", true, file), 0);
  EXPECT_EQ(fs().close(file), 0);
  // 5 is access_denied, as for the taken name in the first test; 2 and 3 below are file_not_found
  // and path_not_found.
  EXPECT_EQ(fs().create_at(d, "a", true, file), 5);
  std::string unique;
  ASSERT_EQ(fs().make_unique_file_at(d, "~t-", unique, file), 0);
  EXPECT_EQ(unique.rfind("~t-", 0), 0u);
  EXPECT_EQ(fs().close(file), 0);
  EXPECT_EQ(fs().rename_no_replace_at(d, unique, "a"), 5);  // never replaces
  ASSERT_EQ(fs().rename_no_replace_at(d, unique, "1.msg"), 0);
  ASSERT_EQ(fs().open_at(d, "1.msg", OpenAccess::read, file), 0);
  EXPECT_EQ(fs().close(file), 0);

  std::set<std::string> listed;
  ASSERT_EQ(fs().list_dir_at(d, "",
                             [&](const DirEntry& e) {
                               listed.emplace(e.name);
                               return true;
                             }),
            0);
  EXPECT_EQ(listed, (std::set<std::string>{"1.msg", "a"}));
  EXPECT_EQ(names(at("moved")), listed);
  EXPECT_EQ(names(at("d")), std::set<std::string>{});

  FileStat st;
  EXPECT_EQ(fs().stat_at(d, "a", st), 0);
  EXPECT_EQ(fs().lstat_at(d, ".", st), 0);
  EXPECT_EQ(st.type, EntryType::directory);
  EXPECT_GT(st.links, 0u);
  EXPECT_EQ(fs().stat_at(d, at("d"), st), 0);  // an absolute name is not in the directory
  ASSERT_EQ(fs().unlink_at(d, "a"), 0);
  EXPECT_EQ(fs().stat_at(d, "a", st), 2);

  // The watch follows the opened directory too, whose path moved before it reported.
  std::set<std::string> reported;
  bool complete = false;
  // `complete` is not checked: the directory's own move, made after the watch began, makes
  // PosixFileSystem set it false. The names are tested one by one because other reports, such as
  // the unique file's first name, come as well.
  EXPECT_EQ(fs().read_dir_changes(
                watch, [&](std::string_view name) { reported.emplace(name); }, complete),
            0);
  EXPECT_TRUE(reported.contains("1.msg")) << reported.size();
  EXPECT_TRUE(reported.contains("a"));
  fs().unwatch(watch);
  fs().close_dir(d);

  DirHandle none;
  EXPECT_EQ(fs().open_dir(at("missing"), none), 2);
  EXPECT_EQ(fs().open_dir(at("moved/1.msg"), none), 3);
  EXPECT_FALSE(none.is_open());
  if (memory_) {
    EXPECT_EQ(memory_->open_handles(), 0u);
  }
}

TEST_P(FileSystemContract, ReplacingRenamesModesOutputStreamsAndErrorNumbers) {
  FileHandle file, other;
  std::uint16_t done = 0;
  ASSERT_EQ(fs().create(at("old"), true, file), 0);
  EXPECT_EQ(fs().write(file, "old list", 8, done), 0);
  // The value carries the type bits of a regular file, as st_mode does. Only the low 07777 are
  // applied, so 0100640 becomes the 0640 that stat gives below.
  EXPECT_EQ(fs().set_mode(file, 0100640), 0);
  EXPECT_EQ(fs().close(file), 0);
  ASSERT_EQ(fs().create(at("new"), true, file), 0);
  EXPECT_EQ(fs().write(file, "new", 3, done), 0);
  EXPECT_EQ(fs().close(file), 0);
  ASSERT_EQ(fs().mkdir(at("d")), 0);
  FileStat st;
  ASSERT_EQ(fs().stat(at("old"), st), 0);
  EXPECT_EQ(st.mode, 0640u);

  // A reader of the old file keeps it; the name leads to the new one.
  ASSERT_EQ(fs().open(at("old"), OpenAccess::read, other), 0);
  EXPECT_EQ(fs().rename_replacing(at("new"), at("old")), 0);
  EXPECT_EQ(read_all(other), "old list");
  EXPECT_EQ(fs().close(other), 0);
  ASSERT_EQ(fs().open(at("old"), OpenAccess::read, file), 0);
  EXPECT_EQ(read_all(file), "new");
  EXPECT_EQ(fs().close(file), 0);
  EXPECT_EQ(names(base_), (std::set<std::string>{"old", "d/"}));
  EXPECT_EQ(fs().rename_replacing(at("old"), at("d")), io_code::access_denied);
  // access_denied stands for several causes, and the system error number tells them apart: EISDIR
  // here, EEXIST for a taken name below. It is read at once, as the next failing call overwrites
  // it.
  EXPECT_EQ(fs().last_failure_errno(), EISDIR);
  EXPECT_EQ(fs().rename_replacing(at("gone"), at("x")), io_code::file_not_found);
  EXPECT_EQ(fs().last_failure_errno(), ENOENT);

  // An output stream writes an existing file from its start and never creates one.
  EntryType type = EntryType::other;
  EXPECT_EQ(fs().open_output_stream(at("missing"), file, type), io_code::file_not_found);
  EXPECT_EQ(fs().open_output_stream(at("d"), file, type), io_code::access_denied);
  EXPECT_EQ(fs().last_failure_errno(), EISDIR);
  ASSERT_EQ(fs().open_output_stream(at("old"), file, type), 0);
  EXPECT_EQ(type, EntryType::regular);
  // One byte goes over the first and the other two stay, so "new" becomes "New": opening the
  // stream did not truncate the file.
  EXPECT_EQ(fs().write(file, "N", 1, done), 0);
  EXPECT_EQ(fs().close(file), 0);
  ASSERT_EQ(fs().open(at("old"), OpenAccess::read, file), 0);
  EXPECT_EQ(read_all(file), "New");
  EXPECT_EQ(fs().lock_exclusive(file), 0);
  EXPECT_EQ(fs().close(file), 0);

  EXPECT_EQ(fs().create(at("old"), true, file), io_code::access_denied);
  EXPECT_EQ(fs().last_failure_errno(), EEXIST);
  EXPECT_EQ(fs().open(at("d"), OpenAccess::read, file), io_code::access_denied);
  EXPECT_EQ(fs().last_failure_errno(), EISDIR);
}

INSTANTIATE_TEST_SUITE_P(Both, FileSystemContract, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Posix"; });

// Covers what the shared contract leaves out: filling and inspecting the tree without handles, a
// time set by hand and a count of open handles, then a FakeFileSystem put in front to make a call
// fail.
TEST(MemoryFileSystem, SetUpCheckAndCountThroughTheFake) {
  MemoryFileSystem memory;
  // Missing parents are made on the way, and a name without a leading '/' starts at the root: the
  // same file is read back below as /net/mail/../mail/1.msg.
  ASSERT_TRUE(memory.put_file("net/mail/1.msg", "bytes"));
  ASSERT_TRUE(memory.put_file("/list.txt", "x"));
  EXPECT_FALSE(memory.put_file("list.txt/y", "x"));  // a part of the path is a file
  EXPECT_EQ(memory.file_bytes("net/mail/1.msg"), "bytes");
  EXPECT_EQ(memory.file_bytes("/net/mail/../mail/1.msg"), "bytes");
  EXPECT_EQ(memory.file_bytes("net/mail"), std::nullopt);
  EXPECT_EQ(memory.names(""), (std::vector<std::string>{"list.txt", "net"}));
  memory.set_time(1000);
  ASSERT_TRUE(memory.put_file("net/new", ""));
  FileStat st;
  ASSERT_EQ(memory.stat("net/new", st), 0);
  EXPECT_EQ(st.mtime, 1000);

  FakeFileSystem fake(memory);
  FileHandle file;
  // The fake refuses the first open and lets the second through. The refused one leaves no handle
  // in memory, yet it counts as a call, hence 1 handle but 2 calls below.
  fake.fail(FsOp::open, 1, io_code::access_denied);
  EXPECT_EQ(fake.open("net/mail/1.msg", OpenAccess::read, file), io_code::access_denied);
  ASSERT_EQ(fake.open("net/mail/1.msg", OpenAccess::read, file), 0);
  EXPECT_EQ(memory.open_handles(), 1u);
  EXPECT_EQ(fake.close(file), 0);
  EXPECT_EQ(fake.close(file), io_code::invalid_handle);  // a closed handle stays closed
  EXPECT_EQ(fake.calls(FsOp::open), 2);
  EXPECT_EQ(memory.open_handles(), 0u);

  // A lock held by one handle is refused to another rather than waited for forever.
  FileHandle first, second;
  ASSERT_EQ(memory.open("/list.txt", OpenAccess::read_write, first), 0);
  ASSERT_EQ(memory.open("/list.txt", OpenAccess::read_write, second), 0);
  EXPECT_EQ(memory.lock_exclusive(first), 0);
  // PosixFileSystem would wait in flock here, and this single thread would never reach the close
  // that frees the lock, so the step can stand only in a test of MemoryFileSystem. Closing `first`
  // is what lets `second` succeed.
  EXPECT_NE(memory.lock_exclusive(second), 0);
  EXPECT_EQ(memory.close(first), 0);
  EXPECT_EQ(memory.lock_exclusive(second), 0);
  EXPECT_EQ(memory.close(second), 0);
}

}  // namespace
}  // namespace pellmor
