#include "generator/address_list.h"

#include <algorithm>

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

// The first word of `text` (blanks and tabs separate words), which is left with what
// follows that word.
std::string_view next_word(std::string_view& text) {
  constexpr std::string_view kSeparators = " \t";
  const std::size_t start = std::min(text.size(), text.find_first_not_of(kSeparators));
  const std::size_t end = std::min(text.size(), text.find_first_of(kSeparators, start));
  const std::string_view word = text.substr(start, end - start);
  text.remove_prefix(end);
  return word;
}

// Which of "zone:" and "net/" an address gives, when every part that is there is a number.
struct AddressForm {
  bool valid = false;
  bool zone = false;
  bool net = false;
};

AddressForm address_form(std::string_view text) {
  // The parts are cut out as the address reader cuts them, so an address accepted here
  // reads as it is written.
  AddressForm form;
  // No address is that long; cut to what the reader takes, it would read as another one.
  if (text.size() > Text::kMaxLength) return form;
  text = text.substr(0, text.find('@'));
  std::string_view part;
  form.zone = take_before(text, ':', part);
  if (form.zone && !is_address_part(part)) return form;
  form.net = take_before(text, '/', part);
  if (form.net && !is_address_part(part)) return form;
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    if (!is_address_part(text.substr(dot + 1))) return form;
    text = text.substr(0, dot);
  }
  form.valid = is_address_part(text);
  return form;
}

}  // namespace

AddressLine read_address_line(std::string_view line, NetAddress from_address) {
  AddressLine result;
  result.name = std::string(next_word(line));
  std::replace(result.name.begin(), result.name.end(), '_', ' ');
  result.address_text = std::string(next_word(line));
  result.to_name = Text(std::string_view(result.name).substr(0, kToNameLength));
  // An address longer than a Text holds is refused by is_recipient_address.
  result.to_address = parse_address(Text(result.address_text), from_address);
  return result;
}

bool is_recipient_address(std::string_view text) {
  const AddressForm form = address_form(text);
  // A zone without its net would take the node for the net, or the sender's net.
  return form.valid && (form.net || !form.zone);
}

bool is_whole_address(std::string_view text) {
  const AddressForm form = address_form(text);
  return form.valid && form.zone && form.net;
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool is_comment_line(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == ';';
}

}  // namespace pellmor
