/*
 * Decides from the charset a message names for itself how its texts reach the terminal.
 * for_message finds that name through message_chrs, looks it up and returns a DisplayText, either
 * plain or holding a shared converter that show applies. The search leaves the text at its start,
 * so a caller in the middle of reading loses its place.
 */
#include "msgarea/display_charset.h"

#include <utility>

#include "ftn/text_utils.h"

namespace pellmor {

namespace {

constexpr std::uint16_t kScanWidth = 254;  // the widest piece get_line gives

}  // namespace

std::optional<Charset> terminal_charset(std::string_view codeset) {
  // The C library's name for the C locale's charset; iconv knows it as ASCII.
  if (codeset == "ANSI_X3.4-1968") return std::nullopt;
  std::optional<Charset> charset = find_text_charset(codeset);
  if (charset && charset->iconv_name == "ASCII") return std::nullopt;
  return charset;
}

std::optional<Text> message_chrs(MsgArea& area) {
  area.rewind_text();
  std::optional<Text> found;
  bool line_start = true;
  while (!found) {
    const Text line = area.get_line(kScanWidth);
    if (area.at_end_of_text()) break;
    // Only a piece that starts a line counts, so "CHRS:" inside a long wrapped line is not
    // matched.
    if (line_start && line.size() >= 6 && line.at(0) == 1 &&
        upper_ascii(line.sub(1, 5)) == "CHRS:") {
      const std::string_view rest = line.view().substr(6);
      const std::size_t start = rest.find_first_not_of(" \t");
      if (start == std::string_view::npos) {
        // A CHRS line without an identifier ends the search too: the result is an empty text, not
        // nothing.
        found = Text();
      } else {
        const std::size_t end = rest.find_first_of(" \t", start);
        found = Text(rest.substr(start, end == std::string_view::npos ? end : end - start));
      }
    }
    line_start = !area.line_was_wrapped();
  }
  area.rewind_text();
  return found;
}

std::string DisplayText::show(std::string_view stored) const {
  if (!converter_) return std::string(stored);
  std::size_t replaced = 0;
  return converter_->convert(stored, replaced);
}

DisplayText DisplayCharset::for_message(MsgArea& area) {
  const std::optional<Text> chrs = message_chrs(area);
  const std::optional<Charset> charset =
      chrs ? find_text_charset(chrs->view()) : std::optional<Charset>();
  if (!charset) return DisplayText();
  // No conversion is needed, but the UTF-8 flag is still passed on because line wrapping depends
  // on it.
  if (!terminal_ || terminal_->iconv_name == charset->iconv_name) {
    return DisplayText(nullptr, charset->utf8);
  }
  // The message's charset alone is enough as a key, since terminal_ stays the same for the life of
  // this object.
  auto [at, added] = converters_.try_emplace(charset->iconv_name);
  if (added) at->second = CharsetConverter::open(*charset, *terminal_);
  return DisplayText(at->second, charset->utf8);
}

}  // namespace pellmor
