/*
 * Lays a packed message out as the bytes of a stored one: strings and words go into a zeroed
 * header at fixed offsets, and the text follows. Header fields not set here stay 0.
 */
#include "packet/stored_form.h"

#include <algorithm>

#include "msgarea/msg_header.h"
#include "packet/packet_bytes.h"

namespace pellmor {

namespace {

// The text cut to leave room for its 0 in a field of `size` bytes.
void put_string(std::string& bytes, std::int32_t at, std::size_t size, std::string_view text) {
  // A 36-byte field takes at most 35 characters; the 0 behind them comes from the zeroed buffer.
  // Text without a 0 gives npos, so the size decides.
  text = text.substr(0, std::min(size - 1, text.find('\0')));
  std::copy(text.begin(), text.end(), bytes.begin() + at);
}

}  // namespace

std::string stored_form(const PackedMessage& message) {
  std::string bytes(MsgHeader::kSize, '\0');
  put_string(bytes, MsgHeader::kFromUser, 36, message.from_name);
  put_string(bytes, MsgHeader::kToUser, 36, message.to_name);
  put_string(bytes, MsgHeader::kSubject, 72, message.subject);
  put_string(bytes, MsgHeader::kDateTime, 20, message.date_text);
  put_word(&bytes[MsgHeader::kDestNode], message.dest_node);
  put_word(&bytes[MsgHeader::kOrigNode], message.orig_node);
  put_word(&bytes[MsgHeader::kCost], message.cost);
  put_word(&bytes[MsgHeader::kOrigNet], message.orig_net);
  put_word(&bytes[MsgHeader::kDestNet], message.dest_net);
  put_word(&bytes[MsgHeader::kAttributes], message.attributes);
  // Cut at its first 0, so the one appended next is the text's only 0.
  bytes.append(message.text.substr(0, message.text.find('\0')));
  bytes.push_back('\0');
  return bytes;
}

}  // namespace pellmor
