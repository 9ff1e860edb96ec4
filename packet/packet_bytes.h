// Little-endian words in packet bytes.
#pragma once

#include <cstdint>

namespace pellmor {

inline void put_word(char* at, std::uint16_t value) {
  at[0] = static_cast<char>(value & 0xFF);
  at[1] = static_cast<char>(value >> 8);
}

inline std::uint16_t get_word(const char* at) {
  // Without the casts a byte such as 0xD2 could be sign-extended; with them D2 04 gives 0x04D2,
  // which is 1234.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) |
                                    static_cast<unsigned char>(at[1]) << 8);
}

inline constexpr std::uint16_t swapped(std::uint16_t value) {
  // The cast drops what the shift moves above bit 15.
  return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}

}  // namespace pellmor
