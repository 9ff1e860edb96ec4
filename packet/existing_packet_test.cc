/*
 * Checks reading a waiting packet together with PacketFile, which writes the longer one. The bytes
 * that read_existing_packet keeps go to begin_after, then add and finish_as put the new message
 * and the closing word behind them. The other tests cover a name without a file, a cut packet, a
 * failed read and a packet that turns up while another is being written.
 */
#include "packet/existing_packet.h"

#include <gtest/gtest.h>

#include <string>

#include "files/fake_file_system.h"
#include "packet/packed_message.h"
#include "packet/packet_file.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::TempDir;

PackedMessage message(const std::string& subject) {
  PackedMessage m;
  m.date_text = "17 Dec 26  11:30:05";
  m.to_name = "Sysop";
  m.from_name = "Node Keeper";
  m.subject = subject;
  m.text = "Hello\r";
  return m;
}

// The password is there so that a header written afresh, instead of being carried over, would show
// in the byte comparison.
std::string packet_of(std::initializer_list<const char*> subjects) {
  PacketHeader header;
  header.orig = NetAddress{2, 5020, 1234, 0};
  header.dest = NetAddress{2, 5020, 1, 0};
  header.password = "SECRET";
  const auto head = encode_packet_header(header);
  std::string bytes(head.data(), head.size());
  for (const char* subject : subjects) append_packed_message(bytes, message(subject));
  return bytes + std::string(kPacketEnd);
}

TEST(ExistingPacketTest, ASoundPacketIsExtendedAfterItsOwnMessages) {
  TempDir dir;
  const std::string old = packet_of({"first", "second"});
  dir.write("139c0001.out", old);
  FakeFileSystem fs;
  const ExistingPacket existing = read_existing_packet(fs, dir.file("139c0001.out"));
  ASSERT_EQ(existing.state, ExistingPacket::State::sound);
  EXPECT_EQ(existing.messages, 2u);
  // The two bytes missing from `kept` are the closing zero word.
  EXPECT_EQ(existing.kept, old.substr(0, old.size() - 2));

  PacketFile packet(fs, dir.path() + "/", 0);
  ASSERT_EQ(packet.begin_after(existing.kept), 0);
  ASSERT_EQ(packet.add(message("third")), 0);
  // With true, finish_as puts the longer packet in place of the one it was built from; the last
  // test passes false, and there an existing file makes it fail.
  ASSERT_EQ(packet.finish_as(dir.file("139c0001.out"), true), 0);
  // The old header (its password too) and messages stay; the new one follows them.
  EXPECT_EQ(dir.read("139c0001.out"), packet_of({"first", "second", "third"}));
  EXPECT_EQ(dir.names(), std::set<std::string>{"139c0001.out"});
}

TEST(ExistingPacketTest, NoFileBeginsANewPacketAndADamagedOneIsNotTouched) {
  TempDir dir;
  FakeFileSystem fs;
  EXPECT_EQ(read_existing_packet(fs, dir.file("139c0001.out")).state, ExistingPacket::State::none);

  // 70 bytes are the 58 of the header and 12 of the message, fewer than the 34 its fixed part
  // takes, so the damage is placed at the message's start, 58.
  const std::string cut = packet_of({"first"}).substr(0, 70);
  dir.write("139c0001.out", cut);
  const ExistingPacket damaged = read_existing_packet(fs, dir.file("139c0001.out"));
  EXPECT_EQ(damaged.state, ExistingPacket::State::damaged);
  EXPECT_EQ(damaged.damage_offset, 58u);
  EXPECT_EQ(dir.read("139c0001.out"), cut);

  // The file exists this time, so a failing read must not be mistaken for a missing file, which
  // would let a new packet begin.
  fs.fail(FsOp::read, 1, 5);
  EXPECT_EQ(read_existing_packet(fs, dir.file("139c0001.out")).state,
            ExistingPacket::State::unreadable);
}

TEST(ExistingPacketTest, ANewPacketNeverReplacesOneThatAppearedMeanwhile) {
  TempDir dir;
  FakeFileSystem fs;
  PacketFile packet(fs, dir.path() + "/", 0);
  PacketHeader header;
  ASSERT_EQ(packet.begin(header), 0);
  // The other program's file appears between begin and finish_as, after a check made beforehand
  // would have found the name free.
  dir.write("139c0001.out", "another program's packet");
  EXPECT_NE(packet.finish_as(dir.file("139c0001.out"), false), 0);
  EXPECT_EQ(dir.read("139c0001.out"), "another program's packet");
  EXPECT_EQ(dir.names(), std::set<std::string>{"139c0001.out"});
}

}  // namespace
}  // namespace pellmor
