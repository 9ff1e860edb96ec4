// The charset of a run's messages (CHARSET) and of the texts they are made from
// (TEMPLATE_CHARSET): every text from pelm.cfg, the command line, the template and the
// address list is converted on its way into a message, and cut to its field by whole
// characters.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ftn/charset.h"
#include "ftn/console.h"
#include "ftn/text.h"

namespace pellmor {

class MessageCharset {
 public:
  // No charset named: texts go into messages as they are, and are cut by bytes.
  MessageCharset() = default;
  // Messages in `charset`, texts read in `text_charset` (converted when the two differ).
  // Nothing when iconv cannot convert between them.
  static std::optional<MessageCharset> open(const Charset& charset, const Charset& text_charset);

  // The text in the messages' charset, of any length; a character that charset lacks is
  // written as '?' and counted in `replaced`. A UTF-8 byte-order mark that an editor put
  // in front of the first line is no text and is dropped.
  std::string convert(std::string_view text, std::size_t& replaced);
  // The same, cut to at most `max_bytes` bytes without splitting a character.
  Text field(std::string_view text, std::size_t max_bytes, std::size_t& replaced);
  // "^ACHRS: <name> <level>" when a charset is named.
  std::optional<Text> chrs_line() const;
  // The charset of the messages, when one is named.
  const std::optional<Charset>& charset() const { return charset_; }

 private:
  std::optional<Charset> charset_;
  bool texts_in_utf8_ = false;                   // a byte-order mark in front of a text is dropped
  std::shared_ptr<CharsetConverter> converter_;  // none when nothing is converted
};

// How many characters of each input became '?', told once at the end of the run.
class ReplacedCharacters {
 public:
  // Counts `count` more for `source` (a file name, or "the command line").
  void add(std::string_view source, std::size_t count);
  // One line per source that lost characters, in the order they were first counted:
  // `tpl.txt: 2 characters not in CP866 written as "?"`.
  void report(Console& console, const Charset& charset) const;
  bool empty() const { return counts_.empty(); }

 private:
  std::vector<std::pair<std::string, std::size_t>> counts_;
};

}  // namespace pellmor
