#include "generator/address_list.h"

#include "ftn/text_utils.h"

namespace pellmor {

AddressLine read_address_line(const Text& line, NetAddress from_address) {
  static const DelimiterSet blank(" ");  // a tab is part of a word
  AddressLine result;
  result.name = replace_char(word_at(1, line, blank), '_', ' ');
  result.address_text = word_at(2, line, blank);
  result.to_name = result.name.first(kToNameLength);
  result.to_address = parse_address(result.address_text, from_address);
  return result;
}

}  // namespace pellmor
