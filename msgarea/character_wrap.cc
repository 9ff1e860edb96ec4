#include "msgarea/character_wrap.h"

#include <algorithm>

namespace pellmor {

namespace {

constexpr std::uint16_t kMaxWidth = 254;  // as get_line
constexpr char kControlMark = 1;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string stored_text(MsgArea& area) {
  area.rewind_text();
  std::string text;
  while (true) {
    const std::uint8_t byte = area.get_char();
    if (area.at_end_of_text()) break;
    text += static_cast<char>(byte);
  }
  area.rewind_text();
  return text;
}

std::vector<TextPiece> wrap_by_characters(std::string_view text, std::uint16_t width) {
  width = std::clamp<std::uint16_t>(width, 1, kMaxWidth);
  std::vector<TextPiece> pieces;
  std::size_t pos = 0;
  bool continuation = false;  // the previous piece was wrapped
  bool control = false;
  while (pos < text.size()) {
    TextPiece piece;
    std::string& line = piece.text;
    std::size_t characters = 0;
    std::size_t trailing = 0;      // continuation bytes since the last character began
    std::size_t blank_length = 0;  // length of the line up to and with its last blank
    std::size_t after_blank = 0;   // position after that blank
    bool drop_blank = continuation;
    bool ended = false;
    std::size_t at = pos;
    while (!ended && at < text.size()) {
      const auto byte = static_cast<unsigned char>(text[at]);
      // A byte that continues a character is taken with it, even past the width. More
      // continuation bytes than a character has are no character: each counts as one.
      const bool starts_character = !is_continuation(byte) || line.empty() || trailing >= 3;
      if (starts_character && characters >= width) break;
      ++at;
      switch (byte) {
        case 0:
        case '\n':
          break;
        case '\r':
          ended = true;
          break;
        case ' ':
          if (line.empty() && drop_blank) {
            drop_blank = false;  // the blank at which the previous piece was broken
            break;
          }
          line += ' ';
          ++characters;
          trailing = 0;
          blank_length = line.size();
          after_blank = at;
          break;
        default:
          line += static_cast<char>(byte);
          if (starts_character) {
            ++characters;
            trailing = 0;
          } else {
            ++trailing;
          }
      }
    }
    if (!ended && characters >= width && blank_length > 0) {
      line.resize(blank_length);
      at = after_blank;
    }
    piece.wrapped = !ended && at < text.size();
    if (!continuation) control = !line.empty() && line.front() == kControlMark;
    piece.control = control;
    continuation = piece.wrapped;
    pos = at;
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace pellmor
