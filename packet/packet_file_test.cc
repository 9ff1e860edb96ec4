/*
 * Tests the packet writer in a scratch directory, through a file system that can be told to fail a
 * chosen call. expected_packet assembles the right bytes in memory without PacketFile, and
 * write_packet runs begin, add and finish, returning the first code that is not 0. The tests then
 * look at what is left in the directory.
 */
#include "packet/packet_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::TempDir;

PacketHeader header() {
  PacketHeader h;
  h.orig = h.dest = NetAddress{2, 5020, 1234, 0};
  return h;
}

PackedMessage message(int index) {
  PackedMessage m;
  m.date_text = "17 Dec 26  11:30:05";
  m.to_name = "Recipient " + std::to_string(index);
  m.from_name = "Node Keeper";
  m.subject = "News";
  m.text = std::string(100, 'x') + "\r";
  return m;
}

// The bytes a packet of `count` messages must hold.
std::string expected_packet(int count) {
  const auto head = encode_packet_header(header());
  std::string bytes(head.data(), head.size());
  for (int i = 0; i < count; ++i) append_packed_message(bytes, message(i));
  return bytes + std::string(kPacketEnd);
}

std::uint16_t write_packet(FileSystem& fs, const TempDir& dir, int count, std::string& stored) {
  // A local object, so its destructor has run before the caller inspects the directory, also after
  // an early return.
  PacketFile packet(fs, dir.path() + "/", 0xabcd);
  if (const std::uint16_t code = packet.begin(header()); code != 0) return code;
  for (int i = 0; i < count; ++i) {
    if (const std::uint16_t code = packet.add(message(i)); code != 0) return code;
  }
  return packet.finish(stored);
}

TEST(PacketFileTest, StoresTheWholePacketUnderAHexNameAndLeavesNothingElse) {
  TempDir dir;
  FakeFileSystem fs;
  std::string stored;
  // Enough messages for several writes: the packet is streamed, not held whole.
  ASSERT_EQ(write_packet(fs, dir, 2000, stored), 0);
  EXPECT_EQ(stored, dir.file("0000abcd.pkt"));
  EXPECT_EQ(dir.names(), std::set<std::string>{"0000abcd.pkt"});
  EXPECT_EQ(dir.read("0000abcd.pkt"), expected_packet(2000));
  // The texts alone are 2000 times 101 bytes, 202,000 in all, which is more than three blocks of
  // 61,440; add therefore writes at least three times and finish once more.
  EXPECT_GT(fs.calls(FsOp::write), 3);
}

TEST(PacketFileTest, ATakenNameMovesOnAndIsNeverReplaced) {
  TempDir dir;
  dir.write("0000abcd.pkt", "another tosser's packet");
  FakeFileSystem fs;
  std::string stored;
  ASSERT_EQ(write_packet(fs, dir, 1, stored), 0);
  EXPECT_EQ(stored, dir.file("0000abce.pkt"));
  EXPECT_EQ(dir.read("0000abcd.pkt"), "another tosser's packet");
  EXPECT_EQ(dir.read("0000abce.pkt"), expected_packet(1));
}

TEST(PacketFileTest, AnyFailedCallLeavesNoFileBehind) {
  for (const FsOp op : {FsOp::make_unique, FsOp::write, FsOp::close, FsOp::rename}) {
    TempDir dir;
    FakeFileSystem fs;
    // With 1000 messages the first write already happens inside add, while close and rename are
    // reached only from finish, so both stages of cleanup are covered.
    fs.fail(op, 1, io_code::access_denied);
    std::string stored;
    EXPECT_NE(write_packet(fs, dir, 1000, stored), 0) << fs_op_name(op);
    EXPECT_TRUE(dir.names().empty()) << fs_op_name(op);
  }
  TempDir dir;
  FakeFileSystem fs;
  // Ten messages stay below one block, so the short write happens in finish.
  fs.short_writes(1, 100);  // a full disk
  std::string stored;
  EXPECT_EQ(write_packet(fs, dir, 10, stored), io_code::disk_full);
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace pellmor
