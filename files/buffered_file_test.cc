#include "files/buffered_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/fake_file_system.h"
#include "files/io_state.h"
#include "files/name_lookup.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

std::string pattern(std::size_t size, int seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return s;
}

class BufferedFileTest : public ::testing::Test {
 protected:
  bool write_at(BufferedFile& f, std::int32_t pos, const std::string& bytes) {
    return f.seek_to(pos) && f.write_block(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  }

  test_support::TempDir dir_;
  FakeFileSystem fs_;
};

TEST_F(BufferedFileTest, LongWriteReachesTheDiskWhenTheWindowMovesAndAtClose) {
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("new"), open_read_write_shared));
  const std::string data = pattern(5000, 1);
  ASSERT_TRUE(write_at(f, 0, data));
  EXPECT_EQ(f.file_size(), 4000);  // bytes only in the window do not count
  EXPECT_EQ(f.file_pos(), 5000);
  EXPECT_EQ(fs_.calls(FsOp::write), 1);
  ASSERT_TRUE(f.close_file());
  EXPECT_EQ(fs_.calls(FsOp::write), 2);
  EXPECT_EQ(dir_.read("new"), data);
  EXPECT_FALSE(f.write_lost());
}

TEST_F(BufferedFileTest, MessageLikeWritesRewriteTheHeaderInTheWindow) {
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("msg"), open_read_write_shared));
  const std::string header = pattern(190, 3);
  const std::string text = pattern(300, 5);
  ASSERT_TRUE(write_at(f, 0, std::string(190, '\0')));
  ASSERT_TRUE(write_at(f, 190, text));
  ASSERT_TRUE(write_at(f, 0, header));
  ASSERT_TRUE(f.close_file());
  EXPECT_EQ(dir_.read("msg"), header + text);
  EXPECT_EQ(fs_.calls(FsOp::read), 0);  // writing a new file never reads it
}

TEST_F(BufferedFileTest, OverwritingInsideAFileKeepsEveryOtherByte) {
  const std::string original = pattern(10000, 0);
  dir_.write("big", original);
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("big"), open_read_write_shared));
  ASSERT_TRUE(write_at(f, 5000, "0123456789"));
  ASSERT_TRUE(f.close_file());
  std::string expected = original;
  expected.replace(5000, 10, "0123456789");
  EXPECT_EQ(dir_.read("big"), expected);
}

TEST_F(BufferedFileTest, ReadingStopsAtTheEndOfTheFileWithoutFailing) {
  const std::string content = pattern(120, 2);
  dir_.write("f", content);
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
  char buf[100];
  std::uint16_t done = 0;
  ASSERT_TRUE(f.seek_to(50));
  EXPECT_TRUE(f.read_block(buf, 100, done));
  EXPECT_EQ(done, 70);
  EXPECT_EQ(std::string(buf, 70), content.substr(50));
  EXPECT_TRUE(f.read_block(buf, 100, done));
  EXPECT_EQ(done, 0);
}

TEST_F(BufferedFileTest, ReadsAcrossSeveralWindows) {
  const std::string content = pattern(10000, 4);
  dir_.write("f", content);
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_shared));
  std::string buf(9000, '\0');
  std::uint16_t done = 0;
  ASSERT_TRUE(f.seek_to(500));
  EXPECT_TRUE(f.read_block(buf.data(), 9000, done));
  EXPECT_EQ(done, 9000);
  EXPECT_EQ(buf, content.substr(500, 9000));
}

TEST_F(BufferedFileTest, ZeroCountsAndClosedObjectsCopyNothing) {
  BufferedFile f(fs_, 4000);
  char buf[4];
  std::uint16_t done = 9;
  EXPECT_FALSE(f.read_block(buf, 4, done));
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(f.write_block("abcd", 4));
  EXPECT_FALSE(f.read_block(buf, 0, done));
  EXPECT_FALSE(f.write_block(buf, 0));
  EXPECT_EQ(f.file_size(), 0);
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
  EXPECT_TRUE(f.read_block(buf, 0, done));
  EXPECT_TRUE(f.write_block(buf, 0));
  EXPECT_FALSE(f.write_lost());
}

TEST_F(BufferedFileTest, OpeningAMissingFileCreatesItEmptyAndAnExistingOneIsNotTruncated) {
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("missing"), open_read_shared));
  EXPECT_TRUE(f.is_open());
  EXPECT_EQ(f.file_size(), 0);
  EXPECT_TRUE(dir_.has("missing"));

  dir_.write("12.msg", "stored");
  ASSERT_TRUE(f.open_file(dir_.file("12.MSG"), open_read_write_shared));  // the stored file
  EXPECT_EQ(f.file_size(), 6);
  EXPECT_FALSE(dir_.has("12.MSG"));
  ASSERT_TRUE(f.close_file());
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(dir_.read("12.msg"), "stored");
}

TEST_F(BufferedFileTest, NewFileUnderAUniqueNameStaysOpenFromItsCreation) {
  BufferedFile f(fs_, 4000);
  std::string first, second;
  ASSERT_TRUE(f.open_new_file(dir_.path(), first));
  ASSERT_TRUE(write_at(f, 0, "one"));
  ASSERT_TRUE(f.open_new_file(dir_.path() + "/", second));
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(dir_.path() + "/", 0), 0u);
  EXPECT_FALSE(is_message_name(first.substr(first.rfind('/') + 1)));
  EXPECT_EQ(dir_.read(first.substr(dir_.path().size() + 1)), "one");
  EXPECT_EQ(fs_.calls(FsOp::create) + fs_.calls(FsOp::open), 0);  // made, not reopened

  fs_.fail(FsOp::make_unique, 1, 5);
  std::string none = "x";
  EXPECT_FALSE(f.open_new_file(dir_.path(), none));
  EXPECT_EQ(none, "");
  EXPECT_FALSE(f.is_open());
}

TEST_F(BufferedFileTest, OpeningAnotherFileWritesTheDirtyWindowBackFirst) {
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("a"), open_read_write_shared));
  ASSERT_TRUE(write_at(f, 0, "first"));
  ASSERT_TRUE(f.open_file(dir_.file("b"), open_read_write_shared));
  EXPECT_EQ(dir_.read("a"), "first");
  EXPECT_EQ(f.file_pos(), 0);
  EXPECT_EQ(fs_.calls(FsOp::close), 1);  // a; a new file stays open from its creation
}

TEST_F(BufferedFileTest, SeekToTheLastByteOfTheBufferPastTheEndMovesTheWindow) {
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
  ASSERT_TRUE(write_at(f, 0, "abc"));
  ASSERT_TRUE(f.seek_to(3998));  // case B: the window grows, nothing is written
  EXPECT_EQ(fs_.calls(FsOp::write), 0);
  ASSERT_TRUE(f.seek_to(3999));  // case C: written back
  EXPECT_EQ(fs_.calls(FsOp::write), 1);
  EXPECT_EQ(dir_.read("f"), std::string("abc") + std::string(3995, '\0'));
}

TEST_F(BufferedFileTest, GapOverWhichTheWindowGrowsIsZeroBytes) {
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
  ASSERT_TRUE(write_at(f, 0, std::string(200, 'x')));
  ASSERT_TRUE(f.seek_to(4500));  // written back; the buffer still holds the x bytes
  ASSERT_TRUE(f.seek_to(200));   // new, empty window at the end of the file
  ASSERT_TRUE(write_at(f, 300, "z"));
  ASSERT_TRUE(f.close_file());
  EXPECT_EQ(dir_.read("f"), std::string(200, 'x') + std::string(100, '\0') + "z");
}

// Found by fuzzing the message reader: a seek past the end of the file while the window
// stood, still empty, inside the file made the window grow over bytes of the file as
// zeros, so reads gave zeros and a write-back put them on the disk.
TEST_F(BufferedFileTest, ASeekPastTheEndNeverHidesTheBytesBeforeIt) {
  const std::string original = pattern(100, 2);
  dir_.write("f", original);
  for (const std::int32_t first : {10, -1}) {  // -1: a window that cannot be loaded at all
    BufferedFile f(fs_, 4000);
    ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
    f.seek_to(first);
    ASSERT_TRUE(f.seek_to(150));
    char bytes[20] = {};
    std::uint16_t done = 0;
    ASSERT_TRUE(f.seek_to(36));
    ASSERT_TRUE(f.read_block(bytes, 20, done));
    EXPECT_EQ(std::string(bytes, done), original.substr(36, 20)) << first;
    ASSERT_TRUE(write_at(f, 150, "z"));
    ASSERT_TRUE(f.close_file());
    EXPECT_EQ(dir_.read("f"), original + std::string(50, '\0') + "z") << first;
    dir_.write("f", original);
  }
}

TEST_F(BufferedFileTest, ReadsAtANegativePositionNeverTakeBytesFromElsewhere) {
  const std::string original = pattern(100, 3);
  dir_.write("f", original);
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
  char bytes[20] = {};
  std::uint16_t done = 0;
  // The second read at -1 once found the system's position taken as known there, and
  // filled the window from wherever the file stood, so that later reads near it got the
  // bytes of other places.
  for (int i = 0; i < 2; ++i) {
    f.seek_to(-1);
    f.read_block(bytes, 20, done);
    EXPECT_EQ(done, 0) << i;
  }
  ASSERT_TRUE(f.seek_to(36));
  ASSERT_TRUE(f.read_block(bytes, 20, done));
  EXPECT_EQ(std::string(bytes, done), original.substr(36, 20));
}

TEST_F(BufferedFileTest, OpenRetriesWhileAccessIsDenied) {
  dir_.write("f", "abc");
  BufferedFile f(fs_, 4000);
  fs_.fail(FsOp::open, 149, 5);
  EXPECT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
  EXPECT_EQ(f.file_size(), 3);
  fs_.fail(FsOp::open, 150, 5);
  EXPECT_FALSE(f.open_file(dir_.file("f"), open_read_write_shared));
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(last_io_error, 5);
  EXPECT_EQ(f.file_size(), 0);
}

TEST_F(BufferedFileTest, FileVanishingBeforeTheOpenFailsTheOpen) {
  dir_.write("f", "abc");
  BufferedFile f(fs_, 4000);
  fs_.before_next(FsOp::open, [&] { std::filesystem::remove(dir_.file("f")); });
  EXPECT_FALSE(f.open_file(dir_.file("f"), open_read_write_shared));
  EXPECT_EQ(last_io_error, 2);
  EXPECT_FALSE(f.is_open());
}

// A full disk while the window moves: the write-back fails, the window moves all the same,
// and the object remembers that bytes were lost.
TEST_F(BufferedFileTest, FailedWriteBackIsNeverSilent) {
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
  ASSERT_TRUE(write_at(f, 0, std::string(100, 'a')));
  fs_.short_writes(1, 10);
  EXPECT_FALSE(f.seek_to(5000));
  EXPECT_EQ(last_io_error, 101);
  EXPECT_TRUE(f.write_lost());
  EXPECT_EQ(f.file_pos(), 5000);
  // Writing inside what the object now takes for the file, which the disk lacks, still
  // ends (the window is not waited for), and the loss stays recorded.
  ASSERT_TRUE(write_at(f, 50, "bbbbb"));
  EXPECT_TRUE(f.close_file());
  EXPECT_TRUE(f.write_lost());
  EXPECT_EQ(dir_.read("f").substr(50), "bbbbb");
  // A new open starts clean.
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
  EXPECT_FALSE(f.write_lost());
}

TEST_F(BufferedFileTest, FailedWriteBackAtCloseLeavesTheFileOpen) {
  {
    BufferedFile f(fs_, 4000);
    ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
    ASSERT_TRUE(write_at(f, 0, "abc"));
    fs_.fail(FsOp::write, 1, 101);
    EXPECT_FALSE(f.close_file());
    EXPECT_TRUE(f.is_open());
    EXPECT_TRUE(f.write_lost());
    EXPECT_EQ(fs_.calls(FsOp::close), 0);
    fs_.fail(FsOp::write, 1, 101);  // the destructor's write-back fails too
  }
  EXPECT_EQ(fs_.calls(FsOp::close), 1);  // the handle did not outlive the object
}

TEST_F(BufferedFileTest, FailedCloseIsReportedAndTheHandleIsGone) {
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
  ASSERT_TRUE(write_at(f, 0, "abc"));
  fs_.fail(FsOp::close, 1, 1005);  // EIO: the data may not be on the disk
  EXPECT_FALSE(f.close_file());
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(f.write_lost());
  EXPECT_EQ(last_io_error, 1005);
}

TEST_F(BufferedFileTest, FileShrinkingOnTheDiskEndsAReadInsteadOfLooping) {
  dir_.write("f", pattern(120, 0));
  BufferedFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_shared));
  std::filesystem::resize_file(dir_.file("f"), 10);
  char buf[20];
  std::uint16_t done = 9;
  ASSERT_TRUE(f.seek_to(50));
  EXPECT_TRUE(f.read_block(buf, 20, done));
  EXPECT_EQ(done, 0);
}

TEST_F(BufferedFileTest, ZeroSizedBufferOpensNothing) {
  BufferedFile f(fs_, 0);
  EXPECT_FALSE(f.open_file(dir_.file("f"), open_read_write_shared));
  EXPECT_FALSE(f.is_open());
}

// The operations call one another through the object, so a derived class's write-back is
// the one that closing and moving the window run.
TEST_F(BufferedFileTest, OperationsCallEachOtherThroughTheObject) {
  class CountingFile : public BufferedFile {
   public:
    using BufferedFile::BufferedFile;
    bool flush_buffer() override {
      ++flushes;
      return BufferedFile::flush_buffer();
    }
    bool load_buffer() override {
      ++loads;
      return BufferedFile::load_buffer();
    }
    int flushes = 0;
    int loads = 0;
  };
  dir_.write("f", pattern(9000, 0));
  CountingFile f(fs_, 4000);
  ASSERT_TRUE(f.open_file(dir_.file("f"), open_read_write_shared));
  ASSERT_TRUE(write_at(f, 0, "abc"));  // loads the window first: the rest is small
  EXPECT_EQ(f.loads, 1);
  ASSERT_TRUE(f.seek_to(8000));
  EXPECT_EQ(f.flushes, 1);
  ASSERT_TRUE(write_at(f, 8000, "d"));
  ASSERT_TRUE(f.close_file());
  EXPECT_EQ(f.flushes, 2);
  EXPECT_EQ(f.loads, 2);
}

}  // namespace
}  // namespace pellmor
