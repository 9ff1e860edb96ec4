// One line of an address list: the recipient's name ("_" for each blank), blanks, and the
// recipient's FTN address. Words are separated by blanks alone; words after the second
// are ignored.
#pragma once

#include <string_view>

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

// True when `text` is an address a message can go to: zone:net/node.point with any of
// "zone:", "net/" and ".point" left out as a whole, an optional "@domain" after it, and
// every part that is there a number 0 to 65535 in decimal digits or "$" and one to eight
// hex digits. An empty part next to its separator ("/1234", "2:5020/", ".5"), a sign, a
// letter, a larger number or a missing node is not: read leniently, such a text would name
// some other node (the net's host, the sender's own node, net 70000 - 65536).
bool is_recipient_address(std::string_view text);

// True when the line holds nothing but blanks and tabs: such a line names nobody.
bool is_blank_line(std::string_view line);

}  // namespace pellmor
