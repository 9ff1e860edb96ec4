/*
 * Turns input texts into message bytes and keeps count of what was lost on the way. open() settles
 * once whether a converter is needed, and convert() and field() then follow that choice for every
 * text. The caller carries the number of replaced characters from there to ReplacedCharacters,
 * which sums it by source until report().
 */
#include "generator/message_charset.h"

namespace pellmor {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::optional<MessageCharset> MessageCharset::open(const Charset& charset,
                                                   const Charset& text_charset) {
  MessageCharset result;
  result.charset_ = charset;
  result.texts_in_utf8_ = text_charset.utf8;
  if (text_charset.iconv_name != charset.iconv_name) {
    std::unique_ptr<CharsetConverter> converter = CharsetConverter::open(text_charset, charset);
    if (!converter) return std::nullopt;
    result.converter_ = std::move(converter);
  }
  return result;
}

std::string MessageCharset::convert(std::string_view text, std::size_t& replaced) {
  // Stands before the early return because UTF-8 texts for UTF-8 messages have no converter, yet
  // must lose the mark too.
  if (texts_in_utf8_ && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // `replaced` is left untouched here, so the caller has to set it beforehand.
  if (!converter_) return std::string(text);
  return converter_->convert(text, replaced);
}

Text MessageCharset::field(std::string_view text, std::size_t max_bytes, std::size_t& replaced) {
  // Converted before the cut, since the limit counts message bytes: six Cyrillic letters take 12
  // bytes in UTF-8 but 6 in CP866.
  const std::string converted = convert(text, replaced);
  if (!charset_) return Text(std::string_view(converted).substr(0, max_bytes));
  return Text(cut_whole_chars(converted, max_bytes, *charset_));
}

std::optional<Text> MessageCharset::chrs_line() const {
  if (!charset_) return std::nullopt;
  return pellmor::chrs_line(*charset_);
}

void ReplacedCharacters::add(std::string_view source, std::size_t count) {
  if (count == 0) return;
  for (auto& [name, total] : counts_) {
    if (name == source) {
      total += count;
      return;
    }
  }
  counts_.emplace_back(std::string(source), count);
}

void ReplacedCharacters::report(Console& console, const Charset& charset) const {
  for (const auto& [name, total] : counts_) {
    console.write_line(Text(name + ": " + std::to_string(total) +
                            (total == 1 ? " character" : " characters") + " not in " +
                            charset.chrs_name + " written as \"?\""));
  }
}

}  // namespace pellmor
