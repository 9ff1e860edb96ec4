// One line of an address list: the recipient's name ("_" for each blank), blanks, and the
// recipient's FTN address. Words are separated by blanks alone; words after the second
// are ignored, and no line is refused.
#pragma once

#include "ftn/net_address.h"
#include "ftn/text.h"

namespace pellmor {

struct AddressLine {
  Text name;              // word 1 with "_" turned into blanks, whole: what the console shows
  Text address_text;      // word 2 exactly as written
  Text to_name;           // the name cut to what a message header holds (35)
  NetAddress to_address;  // word 2 read with the sender's address filling left-out parts
};

inline constexpr std::size_t kToNameLength = 35;

// Takes an address list line apart. Parts of the address that the line leaves out (all of
// them when there is no word 2) come from `from_address`; a left-out point is 0.
AddressLine read_address_line(const Text& line, NetAddress from_address);

}  // namespace pellmor
