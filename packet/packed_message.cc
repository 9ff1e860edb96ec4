/*
 * Writes messages into a packet's bytes and reads them back. The writer cuts each field to what
 * the reader accepts, so an appended message can be read again. The reader checks the header on
 * construction, then each next() moves one position forward over one message. The first damage
 * found is kept and stops all further reading; the closing word stops it too, and its offset is
 * remembered for appending.
 */
#include "packet/packed_message.h"

#include <algorithm>

#include "packet/packet_bytes.h"

namespace pellmor {

namespace {

constexpr std::uint16_t kMessageType = 2;
// Type, origNode, destNode, origNet, destNet, attributes, cost.
constexpr std::size_t kFixedSize = 7 * 2;

void append_word(std::string& out, std::uint16_t value) {
  char bytes[2];
  put_word(bytes, value);
  out.append(bytes, 2);
}

// The text up to `limit` bytes and up to a 0 byte it holds, then the 0 that ends it.
void append_string(std::string& out, std::string_view text, std::size_t limit) {
  // find gives npos when there is no 0 byte, and min then leaves the limit to decide.
  text = text.substr(0, std::min(limit, text.find('\0')));
  out.append(text);
  out.push_back('\0');
}

}  // namespace

void append_packed_message(std::string& out, const PackedMessage& message) {
  append_word(out, kMessageType);
  append_word(out, message.orig_node);
  append_word(out, message.dest_node);
  append_word(out, message.orig_net);
  append_word(out, message.dest_net);
  append_word(out, message.attributes & kPacketAttributes);
  append_word(out, message.cost);
  std::string_view date = message.date_text;
  // At most 19 characters are taken, so the padding below adds at least one 0: "17 Dec 26" has 9
  // characters and gets 11 zeros.
  date = date.substr(0, std::min(PackedMessage::kDateFieldSize - 1, date.find('\0')));
  out.append(date);
  out.append(PackedMessage::kDateFieldSize - date.size(), '\0');
  append_string(out, message.to_name, PackedMessage::kNameLength);
  append_string(out, message.from_name, PackedMessage::kNameLength);
  append_string(out, message.subject, PackedMessage::kSubjectLength);
  append_string(out, message.text, std::string_view::npos);
}

PacketReader::PacketReader(std::string_view bytes) : bytes_(bytes) {
  header_ = decode_packet_header(bytes);
  if (!header_) {
    fail(0, bytes.size() < PacketHeader::kSize ? "shorter than a packet header"
                                               : "not a type 2 packet header");
    return;
  }
  pos_ = PacketHeader::kSize;
}

bool PacketReader::fail(std::size_t offset, std::string what) {
  // An empty `damage_` means no damage, so `what` must not be empty. The first cause is kept.
  if (damage_.empty()) {
    damage_offset_ = offset;
    damage_ = std::move(what);
  }
  return false;
}

bool PacketReader::take_string(std::size_t limit, std::string_view what, std::string& out) {
  // substr stops at the end of the bytes, so fewer than `limit` bytes here mean that the packet
  // ran out, not that the string is too long. With the text's limit of npos only the first can
  // happen.
  const std::string_view rest = bytes_.substr(pos_, limit);
  const std::size_t zero = rest.find('\0');
  if (zero == std::string_view::npos) {
    return fail(pos_, rest.size() < limit ? std::string(what) + " runs past the end"
                                          : std::string(what) + " too long");
  }
  out.assign(rest.substr(0, zero));
  // The position moves only on success, which is why a failure names the string's first byte.
  pos_ += zero + 1;
  return true;
}

bool PacketReader::next(PackedMessage& out) {
  if (damaged() || ended_) return false;
  // The position is moved only over bytes already found to be there, so this subtraction does not
  // wrap below zero.
  if (bytes_.size() - pos_ < 2) return fail(pos_, "no closing zero word");
  const std::size_t start = pos_;
  const std::uint16_t type = get_word(bytes_.data() + pos_);
  if (type == 0) {
    ended_ = true;
    // The position stays on the closing word, and the offset is noted even when stray bytes follow
    // and the packet counts as damaged.
    end_offset_ = pos_;
    if (pos_ + 2 != bytes_.size()) return fail(pos_ + 2, "bytes after the closing zero word");
    return false;
  }
  if (type != kMessageType) return fail(start, "message type " + std::to_string(type));
  // These 34 bytes are checked together, so the reads below need no checks of their own.
  if (bytes_.size() - pos_ < kFixedSize + PackedMessage::kDateFieldSize) {
    return fail(start, "message header runs past the end");
  }
  const char* at = bytes_.data() + pos_;
  out.orig_node = get_word(at + 2);
  out.dest_node = get_word(at + 4);
  out.orig_net = get_word(at + 6);
  out.dest_net = get_word(at + 8);
  out.attributes = get_word(at + 10);
  out.cost = get_word(at + 12);
  const std::string_view date(at + kFixedSize, PackedMessage::kDateFieldSize);
  // A date field without a 0 byte is taken whole, as 20 characters.
  out.date_text.assign(date.substr(0, date.find('\0')));
  pos_ += kFixedSize + PackedMessage::kDateFieldSize;
  // The strings have no stored lengths, so each starts where the one before it ended, and the
  // first failure stops the chain. `out` is then partly filled and must not be used.
  return take_string(PackedMessage::kNameLength + 1, "to-name", out.to_name) &&
         take_string(PackedMessage::kNameLength + 1, "from-name", out.from_name) &&
         take_string(PackedMessage::kSubjectLength + 1, "subject", out.subject) &&
         take_string(std::string_view::npos, "text", out.text);
}

}  // namespace pellmor
