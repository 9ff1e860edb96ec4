// Charsets of stored messages and of the texts they are made from: the names FTN software
// writes in CHRS lines, conversion between charsets through the C library's iconv, and
// cutting texts to a field without splitting a character.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ftn/text.h"

namespace pellmor {

struct Charset {
  std::string iconv_name;  // the name iconv knows it by
  std::string chrs_name;   // its identifier in a CHRS line; empty for one iconv knows alone
  int level = 0;           // the CHRS level: 1 seven-bit, 2 eight-bit, 4 UTF-8
  bool utf8 = false;       // a character may take several bytes

  friend bool operator==(const Charset&, const Charset&) = default;
};

// A charset that messages can be written in, by its CHRS identifier or a usual alias, in
// any letter case and with or without '-', '_' and blanks: CP866, IBM866, cp-866, LATIN-1,
// ISO-8859-1, UTF-8, utf8, KOI8-R, ... Nothing for any other name.
std::optional<Charset> find_message_charset(std::string_view name);

// A charset that texts can be read in: the charsets above, and any other name iconv knows
// (without a CHRS identifier). Nothing when iconv knows no such charset.
std::optional<Charset> find_text_charset(std::string_view name);

// "^ACHRS: <identifier> <level>", the control line that names a message's charset.
Text chrs_line(const Charset& charset);

// The longest start of `text` of at most `max_bytes` bytes that ends at the end of a
// character: for UTF-8 a letter of several bytes is kept whole or left out whole; in
// every other charset a byte is a character.
std::string_view cut_whole_chars(std::string_view text, std::size_t max_bytes,
                                 const Charset& charset);

// Converts texts from one charset to another. A character that the target cannot hold,
// and a byte that is no character of the source, becomes '?'.
class CharsetConverter {
 public:
  // Nothing when iconv cannot convert from `from` to `to`.
  static std::unique_ptr<CharsetConverter> open(const Charset& from, const Charset& to);
  ~CharsetConverter();
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;

  // `text` in the target charset, of any length; adds the number of characters written
  // as '?' to `replaced`. An unfinished character at the very end (a line cut short in
  // the middle of a letter) is left out without a '?'.
  std::string convert(std::string_view text, std::size_t& replaced);

 private:
  struct Descriptors;
  explicit CharsetConverter(std::unique_ptr<Descriptors> descriptors);
  std::unique_ptr<Descriptors> descriptors_;
};

}  // namespace pellmor
