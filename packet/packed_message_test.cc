/*
 * Holds the writer to bytes worked out by hand, then lets the reader take apart what the writer
 * made. One sample message serves throughout: its known length gives the offsets at which packets
 * are damaged and damage is expected. Two of its attribute bits do not travel, so what is read
 * back differs from what was written in that field alone.
 */
#include "packet/packed_message.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/byte_string.h"

namespace pellmor {
namespace {

using test_support::byte_string;

PackedMessage sample_message() {
  PackedMessage message;
  message.orig_node = 1234;
  message.dest_node = 68;
  message.orig_net = 5020;
  message.dest_net = 463;
  message.attributes = 0x0001 | 0x0080 | 0x0100;  // Private, Kill/Sent, Local
  message.date_text = "17 Dec 26  11:30:05";
  message.to_name = "Ivan Petrov";
  message.from_name = "Node Keeper";
  message.subject = "News";
  message.text =
      "\x01INTL 2:463/68 2:5020/1234\r\x01"
      "FMPT 5\rHello\r";
  return message;
}

// Worked out by hand: seven words, the 20-byte date field, three strings and the text, each
// ended by its 0 byte and not padded.
const std::string kSampleMessageBytes =
    byte_string({0x02, 0x00,     // message type 2
                 0xD2, 0x04,     // origNode 1234
                 0x44, 0x00,     // destNode 68
                 0x9C, 0x13,     // origNet 5020
                 0xCF, 0x01,     // destNet 463
                 0x01, 0x00,     // attributes: only Private travels
                 0x00, 0x00}) +  // cost
    std::string("17 Dec 26  11:30:05\0", 20) +
    std::string("Ivan Petrov\0", 12) + std::string("Node Keeper\0", 12) + std::string("News\0", 5) +
    std::string(
        "\x01INTL 2:463/68 2:5020/1234\r\x01"
        "FMPT 5\rHello\r") +
    '\0';

TEST(PackedMessageTest, WritesTheLayoutByteForByte) {
  std::string out;
  append_packed_message(out, sample_message());
  EXPECT_EQ(out, kSampleMessageBytes);
}

TEST(PackedMessageTest, CutsFieldsToTheirLengthsAndPadsAShortDate) {
  PackedMessage message = sample_message();
  message.to_name = std::string(40, 'T');
  message.subject = std::string(80, 'S');
  message.date_text = "17 Dec 26";
  std::string out;
  append_packed_message(out, message);
  // The date field starts at 14, after seven words, and the to-name at 34, after the 20 bytes of
  // the date. The 36 bytes compared are 35 letters and the closing 0.
  EXPECT_EQ(out.substr(14, 20), std::string("17 Dec 26") + std::string(11, '\0'));
  EXPECT_EQ(out.substr(34, 36), std::string(35, 'T') + '\0');

  // A header of zeros with a 2 at offset 18 is enough for the reader to accept the packet as type
  // 2.
  const std::string packet =
      std::string(PacketHeader::kSize, '\0').replace(18, 1, "\x02") + out + std::string(kPacketEnd);
  PacketReader reader(packet);
  PackedMessage read;
  ASSERT_TRUE(reader.next(read));
  EXPECT_EQ(read.to_name, std::string(35, 'T'));
  // The names and the subject were cut to exactly the longest the reader accepts, so a writer that
  // let one more character through would fail here as damage.
  EXPECT_EQ(read.subject, std::string(71, 'S'));
  EXPECT_EQ(read.attributes, 0x0001);
}

std::string sample_packet(int messages) {
  PacketHeader header;
  header.orig = NetAddress{2, 5020, 1234, 0};
  header.dest = header.orig;
  const auto head = encode_packet_header(header);
  std::string packet(head.data(), head.size());
  for (int i = 0; i < messages; ++i) append_packed_message(packet, sample_message());
  return packet + std::string(kPacketEnd);
}

TEST(PacketReaderTest, ReadsEveryMessageBackAndEndsCleanly) {
  const std::string packet = sample_packet(3);
  PacketReader reader(packet);
  ASSERT_TRUE(reader.header().has_value());
  PackedMessage expected = sample_message();
  // Kill/Sent and Local are dropped in writing, so the expected message must lose them before
  // whole messages are compared.
  expected.attributes = 0x0001;
  PackedMessage read;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(reader.next(read)) << reader.damage();
    EXPECT_EQ(read, expected);
  }
  EXPECT_FALSE(reader.next(read));
  EXPECT_FALSE(reader.damaged());
  // The offset is that of the closing word's first byte, where an appended message would begin.
  EXPECT_EQ(reader.end_offset(), packet.size() - 2);
}

TEST(PacketReaderTest, NamesTheOffsetOfTheDamage) {
  const std::string sound = sample_packet(2);
  // The second message is the one damaged, so the reader must first get through a sound one and
  // count its offsets from the packet's start.
  const std::size_t second = PacketHeader::kSize + kSampleMessageBytes.size();
  struct Case {
    std::string name;
    std::string packet;
    std::size_t offset;
  };
  std::string wrong_type = sound;
  // This is the low byte of the type word, so the type reads as 7.
  wrong_type[second] = 7;
  std::string long_name = sound;
  // The 12 bytes replaced are "Ivan Petrov" and its 0. With 40 letters in their place the first 36
  // bytes hold no 0, and the damage is put at the name's start.
  long_name.replace(second + 34, 12, std::string(40, 'X'));  // to-name without its 0 in 36
  // Cutting 10 bytes takes the closing word, the text's 0 and the last 7 characters of the text.
  // The offset expected is where that text starts, 63 bytes into the message: 34 fixed, then 12,
  // 12 and 5 for the strings. A stray byte is reported at its own place, right after the closing
  // word.
  const Case cases[] = {
      {"too short for a header", sound.substr(0, 20), 0},
      {"message type other than 2", wrong_type, second},
      {"cut inside the second message's text", sound.substr(0, sound.size() - 10),
       second + 34 + 12 + 12 + 5},
      {"no closing word", sound.substr(0, sound.size() - 2), sound.size() - 2},
      {"bytes after the closing word", sound + "x", sound.size()},
      {"to-name longer than its field", long_name, second + 34},
  };
  for (const Case& c : cases) {
    PacketReader reader(c.packet);
    PackedMessage read;
    // The messages before the damage are read and dropped; only the place where reading stops
    // matters.
    while (reader.next(read)) {
    }
    EXPECT_TRUE(reader.damaged()) << c.name;
    EXPECT_EQ(reader.damage_offset(), c.offset) << c.name << ": " << reader.damage();
  }
}

}  // namespace
}  // namespace pellmor
