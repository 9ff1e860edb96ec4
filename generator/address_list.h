// One line of an address list: the recipient's name ("_" for each blank), blanks or tabs,
// and the recipient's FTN address. Words after the second are ignored; a line whose first
// character other than blanks and tabs is ";" is a comment.
#pragma once

#include <string>
#include <string_view>

#include "ftn/net_address.h"
#include "ftn/text.h"

namespace pellmor {

struct AddressLine {
  std::string name;          // word 1 with "_" turned into blanks, whole: what the console shows
  std::string address_text;  // word 2 exactly as written, whole
  Text to_name;              // the name cut to what a message header holds (35)
  NetAddress to_address;     // word 2 read with the sender's address filling left-out parts
};

inline constexpr std::size_t kToNameLength = 35;

// Takes an address list line (of any length) apart. Parts of the address that the line
// leaves out (all of them when there is no word 2) come from `from_address`; a left-out
// point is 0.
AddressLine read_address_line(std::string_view line, NetAddress from_address);
inline AddressLine read_address_line(const Text& line, NetAddress from_address) {
  return read_address_line(line.view(), from_address);
}

// True when `text` is an address a message can go to: zone:net/node.point with "zone:"
// and "net/" left out together or "net/" alone, ".point" left out as a whole, an optional
// "@domain" after it, and every part that is there a number 0 to 65535 in decimal digits
// or "$" and one to eight hex digits. An empty part next to its separator ("/1234",
// "2:5020/", ".5"), a zone without a net ("2:5020", "2:5020.1"), a sign, a letter, a
// larger number, a missing node or a text over 255 bytes is not: read leniently, such a text would
// name some other node (the net's host, the sender's own node or net, net 70000 - 65536).
bool is_recipient_address(std::string_view text);

// True when `text` is a whole address by the same rules: zone, net and node all given.
// What a sender's address must be, since there is nothing to fill a part from.
bool is_whole_address(std::string_view text);

// True when the line holds nothing but blanks and tabs: such a line names nobody.
bool is_blank_line(std::string_view line);

// True when the first character other than blanks and tabs is ";": a note of whoever
// keeps the list, naming nobody.
bool is_comment_line(std::string_view line);

}  // namespace pellmor
