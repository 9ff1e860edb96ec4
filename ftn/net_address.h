// FTN address (zone:net/node.point) and its text forms.
#pragma once

#include <cstdint>

#include "ftn/text.h"

namespace pellmor {

struct NetAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;

  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// zone:net/node, then '.' and the point when the point is not 0.
Text address_text(const NetAddress& address);
// zone:net/node; the point is never shown.
Text address_text_3d(const NetAddress& address);
// Reads an address; parts left out come from `defaults` (never the point), a part that
// is no number becomes 0, and a domain after '@' is dropped. Never refuses a text.
NetAddress parse_address(const Text& text, NetAddress defaults);

}  // namespace pellmor
