/*
 * Converts numbers, picks words and fields out of a text, and trims, pads, replaces and
 * upper-cases bytes. Only add_backslash changes its argument; the other text functions return a
 * new Text, whose own 255-byte cut bounds the result. Number parsing rests on convert_number,
 * which reports failure as an empty optional, while number_low16 and text_to_int turn that into 0.
 */
#include "ftn/text_utils.h"

#include <limits>
#include <string>

namespace pellmor {

namespace {

bool is_field_separator(unsigned char c) { return c == ' ' || c == '\t' || c == ';'; }

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Without the cast, a byte from 0x80 up would give a negative index where char is signed.
DelimiterSet::DelimiterSet(std::string_view members) {
  for (char c : members) bits_.set(static_cast<unsigned char>(c));
}

void add_backslash(Text& path) {
  if (path.empty() || path.back() == kPathSeparator || path.size() == Text::kMaxLength) return;
  path += kPathSeparator;
}

// Unlike add_backslash, this turns an empty path into a lone separator.
Text with_backslash(const Text& path) {
  if (!path.empty() && path.back() == kPathSeparator) return path;
  return path + kPathSeparator;  // a full text stays as it is: appending stops at 255
}

// Takes an optional sign, then decimal digits or '$' and hex digits; a blank anywhere makes it
// fail.
std::optional<std::int32_t> convert_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  if (text[0] == '$') {
    text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
      const int digit = hex_digit(static_cast<unsigned char>(c));
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
      // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // The 32-bit pattern is taken as it stands, then negated in 32 bits.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // 2147483648 itself must pass here, because with a minus sign it is the lowest 32-bit value;
    // without one the check after the loop rejects it.
    if (value > std::int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Keeps the low 16 bits, so "-1" gives 65535 and "65537" gives 1; a 0 may also mean that the text
// was no number.
std::uint16_t number_low16(std::string_view text) {
  const auto value = convert_number(text);
  return value ? static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value) & 0xFFFFu) : 0;
}

std::int32_t text_to_int(const Text& text) {
  return convert_number(strip_both(text, ' ').view()).value_or(0);
}

Text int_text(std::int32_t value) { return Text(std::to_string(value)); }

std::string grouped_number(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: 1234567 gets one before the 2 and
    // one before the 5.
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Fields count from 1, and a run of separators counts as one, so there are no empty fields; number
// 0 or one past the last gives an empty text.
Text field_at(const Text& text, std::uint16_t number) {
  const std::size_t length = text.size();
  std::size_t pos = 0;
  std::uint16_t count = 0;
  while (pos < length) {
    while (pos < length && is_field_separator(text.at(pos))) ++pos;
    if (pos >= length) break;
    ++count;
    std::size_t end = pos;
    while (end < length && !is_field_separator(text.at(end))) ++end;
    if (count == number) {
      // A ';' directly before the field is kept as its first byte: field 2 of "a ;b" is ";b", but
      // of "a; b" it is "b".
      Text result = (pos > 0 && text.at(pos - 1) == ';') ? Text(";") : Text();
      return result + text.view().substr(pos, end - pos);
    }
    pos = end;
  }
  return Text();
}

// Also cuts a text longer than width; a width above 255 still yields 255 bytes.
Text pad_right(const Text& text, char fill, std::uint16_t width) {
  if (text.size() >= width) return text.first(width);
  return text + std::string(width - text.size(), fill);
}

Text upper_ascii(const Text& text) {
  std::string bytes(text.view());
  for (char& c : bytes) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return Text(bytes);
}

Text strip_leading(const Text& text, char c) {
  const std::size_t start = text.view().find_first_not_of(c);
  return start == std::string_view::npos ? Text() : text.sub(start);
}

Text strip_trailing(const Text& text, char c) {
  const std::size_t last = text.view().find_last_not_of(c);
  return last == std::string_view::npos ? Text() : text.first(last + 1);
}

Text strip_both(const Text& text, char c) { return strip_trailing(strip_leading(text, c), c); }

Text word_at(std::uint8_t number, const Text& text, const DelimiterSet& delimiters) {
  const std::size_t length = text.size();
  std::size_t pos = 0;
  // Cannot wrap: 255 bytes hold at most 128 words.
  std::uint8_t count = 0;  // eight bits wide, as word numbers are
  while (pos < length) {
    while (pos < length && delimiters.contains(text.at(pos))) ++pos;
    if (pos >= length) break;
    ++count;
    std::size_t end = pos;
    while (end < length && !delimiters.contains(text.at(end))) ++end;
    if (count == number) return text.sub(pos, end - pos);
    pos = end;
  }
  return Text();
}

// Strips control bytes as well as spaces. The unsigned casts keep bytes from 0x80 up from
// comparing as negative and being stripped too.
Text trim_blanks(const Text& text) {
  std::string_view bytes = text.view();
  while (!bytes.empty() && static_cast<unsigned char>(bytes.back()) <= 32) bytes.remove_suffix(1);
  while (!bytes.empty() && static_cast<unsigned char>(bytes.front()) <= 32) bytes.remove_prefix(1);
  return Text(bytes);
}

unsigned char upcase_char(unsigned char c) {
  if (c >= 0x61 && c <= 0x7A) return c - 0x20;
  if (c >= 0xA0 && c <= 0xAF) return c - 0x20;
  // Lowercase Cyrillic lies in two pieces in code page 866, and this second one is 0x50 above its
  // capitals: 0xE0 becomes 0x90.
  if (c >= 0xE0 && c <= 0xEF) return c - 0x50;
  if (c == 0xF1) return 0xF0;
  return c;
}

Text upper_text(const Text& text) {
  std::string bytes(text.view());
  for (char& c : bytes) c = static_cast<char>(upcase_char(static_cast<unsigned char>(c)));
  return Text(bytes);
}

// Any letter case matches, but surrounding blanks do not.
bool is_yes(const Text& text) { return upper_text(text) == "YES"; }

Text replace_char(const Text& text, char old_char, char new_char) {
  std::string bytes(text.view());
  for (char& c : bytes) {
    if (c == old_char) c = new_char;
  }
  return Text(bytes);
}

Text replace_first(const Text& text, std::string_view pattern, const Text& replacement) {
  // find would match an empty pattern at 0 and so put the replacement in front.
  if (pattern.empty()) return text;
  const std::size_t at = text.view().find(pattern);
  if (at == std::string_view::npos) return text;
  return text.first(at) + replacement + text.view().substr(at + pattern.size());
}

}  // namespace pellmor
