/*
 * Converts a PacketHeader to its 58 bytes and back, with one table of offsets serving both
 * directions. Encoding stores the zones twice, once for each kind of reader. Decoding first turns
 * away short input and other packet types, then lets the capability word and its swapped copy
 * decide which zone fields to read and whether points count.
 */
#include "packet/packet_header.h"

#include <algorithm>

#include "packet/packet_bytes.h"

namespace pellmor {

namespace {

constexpr std::uint16_t kPacketType = 2;
constexpr std::uint16_t kCapabilityWord = 0x0001;  // type 2+ understood
constexpr std::uint16_t kFakeNet = 0xFFFF;

// Field offsets.
constexpr std::size_t kOrigNode = 0, kDestNode = 2, kYear = 4, kMonth = 6, kDay = 8, kHour = 10,
                      kMinute = 12, kSecond = 14, kBaud = 16, kType = 18, kOrigNet = 20,
                      kDestNet = 22, kProductLow = 24, kMajor = 25, kPassword = 26, kQOrigZone = 34,
                      kQDestZone = 36, kAuxNet = 38, kCapabilitySwapped = 40, kProductHigh = 42,
                      kMinor = 43, kCapability = 44, kOrigZone = 46, kDestZone = 48,
                      kOrigPoint = 50, kDestPoint = 52;

}  // namespace

std::array<char, PacketHeader::kSize> encode_packet_header(const PacketHeader& header) {
  // The braces zero the array, which pads a short password and fills the bytes that are not
  // written below.
  std::array<char, PacketHeader::kSize> bytes{};
  char* out = bytes.data();
  put_word(out + kOrigNode, header.orig.node);
  put_word(out + kDestNode, header.dest.node);
  put_word(out + kYear, static_cast<std::uint16_t>(header.year));
  // December, 12 in the struct, is stored as 11; the decoder adds the 1 back.
  put_word(out + kMonth, static_cast<std::uint16_t>(header.month - 1));
  put_word(out + kDay, static_cast<std::uint16_t>(header.day));
  put_word(out + kHour, static_cast<std::uint16_t>(header.hour));
  put_word(out + kMinute, static_cast<std::uint16_t>(header.minute));
  put_word(out + kSecond, static_cast<std::uint16_t>(header.second));
  put_word(out + kBaud, 0);
  put_word(out + kType, kPacketType);
  put_word(out + kOrigNet, header.orig.net);
  put_word(out + kDestNet, header.dest.net);
  out[kProductLow] = static_cast<char>(PacketHeader::kProductCode);
  out[kMajor] = static_cast<char>(header.major_revision);
  // A password of 8 characters fills bytes 26 to 33 with no 0 behind it; "PASS" leaves four zeros.
  std::copy_n(header.password.data(),
              std::min(header.password.size(), PacketHeader::kPasswordLength), out + kPassword);
  put_word(out + kQOrigZone, header.orig.zone);
  put_word(out + kQDestZone, header.dest.zone);
  // The sender's real net is written in its own field even for a point, so AuxNet has nothing to
  // carry.
  put_word(out + kAuxNet, 0);
  put_word(out + kCapabilitySwapped, swapped(kCapabilityWord));
  out[kProductHigh] = 0;
  out[kMinor] = static_cast<char>(header.minor_revision);
  put_word(out + kCapability, kCapabilityWord);
  put_word(out + kOrigZone, header.orig.zone);
  put_word(out + kDestZone, header.dest.zone);
  put_word(out + kOrigPoint, header.orig.point);
  put_word(out + kDestPoint, header.dest.point);
  return bytes;  // product data (4 bytes) stays zero
}

std::optional<PacketHeader> decode_packet_header(std::string_view bytes) {
  // This check must come before the reads: the last one takes the word at offset 52, within the 58
  // bytes.
  if (bytes.size() < PacketHeader::kSize) return std::nullopt;
  const char* in = bytes.data();
  if (get_word(in + kType) != kPacketType) return std::nullopt;
  PacketHeader header;
  header.orig.node = get_word(in + kOrigNode);
  header.dest.node = get_word(in + kDestNode);
  header.orig.net = get_word(in + kOrigNet);
  header.dest.net = get_word(in + kDestNet);
  header.year = get_word(in + kYear);
  header.month = get_word(in + kMonth) + 1;
  header.day = get_word(in + kDay);
  header.hour = get_word(in + kHour);
  header.minute = get_word(in + kMinute);
  header.second = get_word(in + kSecond);
  header.major_revision = static_cast<std::uint8_t>(in[kMajor]);
  header.minor_revision = static_cast<std::uint8_t>(in[kMinor]);
  const std::string_view password(in + kPassword, PacketHeader::kPasswordLength);
  // With no 0 in the field, find returns npos and all 8 characters are kept.
  header.password = std::string(password.substr(0, password.find('\0')));
  const std::uint16_t capability = get_word(in + kCapability);
  // Bit 0 must be set and the copy must match the whole word: 0x0001 needs 0x0100. Further bits
  // are accepted as long as both words agree.
  if ((capability & kCapabilityWord) != 0 &&
      get_word(in + kCapabilitySwapped) == swapped(capability)) {
    header.orig.zone = get_word(in + kOrigZone);
    header.dest.zone = get_word(in + kDestZone);
    header.orig.point = get_word(in + kOrigPoint);
    header.dest.point = get_word(in + kDestPoint);
    // A point's packet from a writer that follows the 0xFFFF convention: the net is in AuxNet.
    if (header.orig.point != 0 && header.orig.net == kFakeNet) {
      header.orig.net = get_word(in + kAuxNet);
    }
  } else {
    header.orig.zone = get_word(in + kQOrigZone);
    header.dest.zone = get_word(in + kQDestZone);
  }
  return header;
}

}  // namespace pellmor
