#include "packet/packet_header.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/byte_string.h"

namespace pellmor {
namespace {

using test_support::byte_string;

PacketHeader sample_header() {
  PacketHeader header;
  header.orig = NetAddress{2, 5020, 1234, 5};
  header.dest = NetAddress{2, 463, 68, 0};
  header.year = 2026;
  header.month = 12;
  header.day = 17;
  header.hour = 11;
  header.minute = 30;
  header.second = 5;
  header.password = "PASS";
  return header;
}

// Worked out by hand from the type 2+ layout: every field at its offset, little-endian.
const std::string kSampleHeaderBytes = byte_string({
    0xD2, 0x04,                        // origNode 1234
    0x44, 0x00,                        // destNode 68
    0xEA, 0x07,                        // year 2026
    0x0B, 0x00,                        // month: December is 11
    0x11, 0x00,                        // day 17
    0x0B, 0x00,                        // hour 11
    0x1E, 0x00,                        // minute 30
    0x05, 0x00,                        // second 5
    0x00, 0x00,                        // baud
    0x02, 0x00,                        // packet type 2
    0x9C, 0x13,                        // origNet 5020
    0xCF, 0x01,                        // destNet 463
    0xFE,                              // product code, low byte
    0x01,                              // major revision
    'P',  'A',  'S', 'S', 0, 0, 0, 0,  // password
    0x02, 0x00,                        // origZone (type 2 copy)
    0x02, 0x00,                        // destZone (type 2 copy)
    0x00, 0x00,                        // AuxNet
    0x00, 0x01,                        // capability word, byte-swapped
    0x00,                              // product code, high byte
    0x00,                              // minor revision
    0x01, 0x00,                        // capability word
    0x02, 0x00,                        // origZone
    0x02, 0x00,                        // destZone
    0x05, 0x00,                        // origPoint 5
    0x00, 0x00,                        // destPoint 0
    0,    0,    0,   0,                // product data
});

TEST(PacketHeaderTest, EncodesEveryFieldAtItsOffset) {
  const auto encoded = encode_packet_header(sample_header());
  EXPECT_EQ(std::string(encoded.data(), encoded.size()), kSampleHeaderBytes);
}

TEST(PacketHeaderTest, DecodesWhatItEncodes) {
  EXPECT_EQ(decode_packet_header(kSampleHeaderBytes), sample_header());
}

TEST(PacketHeaderTest, PasswordOfEightCharactersFillsTheFieldWithoutAZero) {
  PacketHeader header = sample_header();
  header.password = "ABCDEFGH";
  const auto encoded = encode_packet_header(header);
  EXPECT_EQ(std::string(encoded.data() + 26, 8), "ABCDEFGH");
  EXPECT_EQ(encoded[34], 0x02);  // the zone after it is untouched
  EXPECT_EQ(decode_packet_header(std::string(encoded.data(), encoded.size()))->password,
            "ABCDEFGH");
}

TEST(PacketHeaderTest, TypeTwoWithoutCapabilityTakesZonesFromTheOldFieldsAndNoPoints) {
  std::string plain = kSampleHeaderBytes;
  plain[44] = 0;  // no capability word
  const auto header = decode_packet_header(plain);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->orig, (NetAddress{2, 5020, 1234, 0}));
  // A capability word whose swapped copy disagrees is no type 2+ header either.
  std::string mismatched = kSampleHeaderBytes;
  mismatched[40] = 0x01;
  mismatched[41] = 0x00;
  EXPECT_EQ(decode_packet_header(mismatched)->orig.point, 0);
}

TEST(PacketHeaderTest, PointWithTheFakeNetTakesItsNetFromAuxNet) {
  std::string fake_net = kSampleHeaderBytes;
  fake_net[20] = fake_net[21] = static_cast<char>(0xFF);
  fake_net[38] = static_cast<char>(0x9C);
  fake_net[39] = 0x13;
  EXPECT_EQ(decode_packet_header(fake_net)->orig, (NetAddress{2, 5020, 1234, 5}));
}

TEST(PacketHeaderTest, RefusesTooFewBytesAndOtherPacketTypes) {
  EXPECT_FALSE(decode_packet_header(kSampleHeaderBytes.substr(0, 57)).has_value());
  std::string other_type = kSampleHeaderBytes;
  other_type[18] = 3;
  EXPECT_FALSE(decode_packet_header(other_type).has_value());
}

}  // namespace
}  // namespace pellmor
