// The 58-byte header of a type 2+ packet: a type 2 header laid out so that readers of
// either kind find the zones and points (the capability word and its byte-swapped copy
// tell a 2+ reader that the extra fields hold).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ftn/net_address.h"

namespace pellmor {

struct PacketHeader {
  static constexpr std::size_t kSize = 58;
  static constexpr std::size_t kPasswordLength = 8;
  // "No product id allocated": the code programs without one of their own write.
  static constexpr std::uint8_t kProductCode = 0xFE;

  NetAddress orig;
  NetAddress dest;
  // The time of writing; month 1 to 12 here (the header keeps it as 0 to 11).
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::string password;  // at most 8 characters; empty for none
  std::uint8_t major_revision = 1;
  std::uint8_t minor_revision = 0;

  friend bool operator==(const PacketHeader&, const PacketHeader&) = default;
};

// The header's bytes. The password is cut to 8 characters (callers refuse a longer one).
std::array<char, PacketHeader::kSize> encode_packet_header(const PacketHeader& header);

// Reads a header; nothing when the bytes are too few or do not hold a type 2 packet. A
// header without the 2+ capability gives zones from the type 2 fields and points 0. Packets
// of points that put 0xFFFF as the net and the real net in AuxNet are read as meant.
std::optional<PacketHeader> decode_packet_header(std::string_view bytes);

}  // namespace pellmor
