// Pure helpers on Text shared by both programs: word splitting, blank
// trimming, code page 866 upper case, numbers and directory paths.
// Positions and word numbers count from 1; none of these can fail.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ftn/text.h"

namespace pellmor {

// The directory separator appended by add_backslash and with_backslash.
inline constexpr char kPathSeparator = '/';

// A set of byte values that separate words for word_at.
class DelimiterSet {
 public:
  DelimiterSet() = default;
  // The set of every byte in `members`.
  explicit DelimiterSet(std::string_view members);
  bool contains(unsigned char byte) const { return bits_[byte]; }

 private:
  std::bitset<256> bits_;
};

// Appends the separator unless the text is empty, already ends in one or is full.
void add_backslash(Text& path);
// The text with the separator appended unless it already ends in one; '' gives '/'.
Text with_backslash(const Text& path);

// Reads an optional sign and then decimal digits within the signed 32-bit range, or '$'
// and hexadecimal digits whose value fits in 32 bits. Nothing else is accepted: no
// blanks, no empty text. This is the one number reader of addresses, message file names
// and control lines.
std::optional<std::int32_t> convert_number(std::string_view text);
// The number part of an address or control line: the low 16 bits, 0 when it is no number.
std::uint16_t number_low16(std::string_view text);
// convert_number after stripping blanks at both ends; 0 for anything that is no number.
std::int32_t text_to_int(const Text& text);
Text int_text(std::int32_t value);
// A count for people to read, its digits grouped in threes by commas: 29,661.
std::string grouped_number(std::uint64_t value);

// The N-th field; fields are separated by blanks, tabs and semicolons, and a field right
// after a semicolon comes back with ';' in front.
Text field_at(const Text& text, std::uint16_t number);
Text pad_right(const Text& text, char fill, std::uint16_t width);
Text upper_ascii(const Text& text);
Text strip_leading(const Text& text, char c);
Text strip_trailing(const Text& text, char c);
Text strip_both(const Text& text, char c);
// The N-th maximal run of bytes outside `delimiters`; N = 0 or too large gives ''.
Text word_at(std::uint8_t number, const Text& text, const DelimiterSet& delimiters);
// Removes every byte with a code up to 32 at both ends.
Text trim_blanks(const Text& text);
// Capital letter in ASCII and code page 866.
unsigned char upcase_char(unsigned char c);
Text upper_text(const Text& text);
bool is_yes(const Text& text);
Text replace_char(const Text& text, char old_char, char new_char);
Text replace_first(const Text& text, std::string_view pattern, const Text& replacement);

}  // namespace pellmor
