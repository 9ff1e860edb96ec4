#include "generator/address_list.h"

#include "ftn/text_utils.h"

namespace pellmor {

namespace {

constexpr std::uint32_t kHighestPart = 65535;
constexpr std::size_t kMaxHexDigits = 8;

int digit_value(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One part of an address: decimal digits, or "$" and one to eight hex digits, 0 to 65535.
bool is_address_part(std::string_view part) {
  int base = 10;
  if (!part.empty() && part.front() == '$') {
    base = 16;
    part.remove_prefix(1);
    if (part.size() > kMaxHexDigits) return false;
  }
  if (part.empty()) return false;
  std::uint32_t value = 0;
  for (const char c : part) {
    const int digit = digit_value(c, base);
    if (digit < 0) return false;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    if (value > kHighestPart) return false;
  }
  return true;
}

// Cuts `text` at the first `separator`: true, with the part before it in `before` and
// `text` left with what follows, when there is one.
bool take_before(std::string_view& text, char separator, std::string_view& before) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return false;
  before = text.substr(0, at);
  text.remove_prefix(at + 1);
  return true;
}

}  // namespace

AddressLine read_address_line(const Text& line, NetAddress from_address) {
  static const DelimiterSet blank(" ");  // a tab is part of a word
  AddressLine result;
  result.name = replace_char(word_at(1, line, blank), '_', ' ');
  result.address_text = word_at(2, line, blank);
  result.to_name = result.name.first(kToNameLength);
  result.to_address = parse_address(result.address_text, from_address);
  return result;
}

bool is_recipient_address(std::string_view text) {
  // The parts are cut out as the address reader cuts them, so an address accepted here
  // reads as it is written.
  text = text.substr(0, text.find('@'));
  std::string_view part;
  if (take_before(text, ':', part) && !is_address_part(part)) return false;
  if (take_before(text, '/', part) && !is_address_part(part)) return false;
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    if (!is_address_part(text.substr(dot + 1))) return false;
    text = text.substr(0, dot);
  }
  return is_address_part(text);
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace pellmor
