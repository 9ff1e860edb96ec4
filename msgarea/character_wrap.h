// Lines of a UTF-8 message text wrapped at a width counted in characters, not bytes, so
// that a line of Cyrillic letters is as wide on the terminal as one of Latin letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgarea/msg_area.h"

namespace pellmor {

struct TextPiece {
  std::string text;
  bool wrapped = false;  // the line goes on in the next piece
  bool control = false;  // a piece of a control line (its first piece begins with byte 1)

  friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

// The text of the open message as stored, from its start to its end (its first byte 0).
// The text is left at its start.
std::string stored_text(MsgArea& area);

// `text` cut into the pieces that get_line gives, but with `width` (1 to 254) counting
// UTF-8 characters: a line ends at a carriage return; line feeds are skipped; a line
// wider than `width` is broken after the last blank that fits, or hard after `width`
// characters when it has none, never inside a character; the first blank of a later
// piece is dropped; a last line without a carriage return is a line of its own.
std::vector<TextPiece> wrap_by_characters(std::string_view text, std::uint16_t width);

}  // namespace pellmor
