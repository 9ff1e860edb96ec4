// Showing stored messages on a terminal: a message that names its charset in a CHRS
// control line is converted into the terminal's charset; any other is shown as stored.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ftn/charset.h"
#include "ftn/text.h"
#include "msgarea/msg_area.h"

namespace pellmor {

// The charset a terminal shows, from the locale's name for it (nl_langinfo(CODESET)).
// Nothing for ASCII, the charset of the C locale: that names no terminal, and converting
// to it would turn every letter outside ASCII into '?'. Nothing for a name iconv does not
// know either.
std::optional<Charset> terminal_charset(std::string_view codeset);

// The identifier that the first CHRS control line of the open message names ("CP866" of
// "^ACHRS: CP866 2"); nothing when it has none. The text is read from its start and left
// at its start.
std::optional<Text> message_chrs(MsgArea& area);

// The texts of one message as the terminal shows them.
class DisplayText {
 public:
  // As stored.
  DisplayText() = default;
  DisplayText(std::shared_ptr<CharsetConverter> converter, bool utf8)
      : converter_(std::move(converter)), utf8_(utf8) {}

  // `stored` in the terminal's charset; a character the terminal lacks is shown as '?'.
  std::string show(std::string_view stored) const;
  // True when the message is in UTF-8, so that its lines are wrapped by characters.
  bool utf8() const { return utf8_; }

 private:
  std::shared_ptr<CharsetConverter> converter_;  // none: shown as stored
  bool utf8_ = false;
};

// Chooses how each message is shown, reusing one converter for every message of a charset.
class DisplayCharset {
 public:
  // `terminal`: the terminal's charset; nothing shows every text as stored.
  explicit DisplayCharset(std::optional<Charset> terminal) : terminal_(std::move(terminal)) {}

  // For the open message of `area`: converted when it names a charset that iconv knows
  // and that differs from the terminal's.
  DisplayText for_message(MsgArea& area);

 private:
  std::optional<Charset> terminal_;
  std::map<std::string, std::shared_ptr<CharsetConverter>> converters_;  // by iconv name
};

}  // namespace pellmor
