// Messages as a packet carries them: a type word, the 2D addresses, the attributes that
// travel, a fixed 20-byte date field, three strings ended by a 0 byte, and the text ended by
// a 0 byte. Zones and points travel only in the text's control lines (INTL, FMPT, TOPT).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "packet/packet_header.h"

namespace pellmor {

struct PackedMessage {
  static constexpr std::size_t kDateFieldSize = 20;  // the 19-character date text and a 0
  static constexpr std::size_t kNameLength = 35;
  static constexpr std::size_t kSubjectLength = 71;

  std::uint16_t orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0;
  std::uint16_t attributes = 0;
  std::uint16_t cost = 0;
  std::string date_text;  // "DD Mon YY  HH:MM:SS"
  std::string to_name;
  std::string from_name;
  std::string subject;
  std::string text;  // lines ended by CR, control lines with their byte 1

  friend bool operator==(const PackedMessage&, const PackedMessage&) = default;
};

// The attribute bits a packet carries: Private, Crash, File attached, bit 10, Return receipt
// request, Is return receipt, Audit request. Received, Sent, In transit, Orphan, Kill/Sent,
// Local, Hold and the file requests belong to the system that stores the message.
inline constexpr std::uint16_t kPacketAttributes =
    0x0001 | 0x0002 | 0x0010 | 0x0400 | 0x1000 | 0x2000 | 0x4000;

// Appends the message's bytes to `out`. Names and subject are cut to their lengths, the date
// to 19 characters; the text ends at a 0 byte it may hold, which would end it for every
// reader anyway. Attribute bits that do not travel are dropped.
void append_packed_message(std::string& out, const PackedMessage& message);

// The two zero bytes that end a packet.
inline constexpr std::string_view kPacketEnd("\0\0", 2);

// Reads a whole packet held in memory, message by message.
class PacketReader {
 public:
  explicit PacketReader(std::string_view bytes);

  // The header, or nothing when the bytes do not begin with one (damaged at offset 0).
  const std::optional<PacketHeader>& header() const { return header_; }
  // Reads the next message into `out`: false at the end of the packet or at damage.
  bool next(PackedMessage& out);
  // After next() returned false: whether the packet ended properly (its closing zero word,
  // nothing after it), or where and why it is damaged.
  bool damaged() const { return !damage_.empty(); }
  std::size_t damage_offset() const { return damage_offset_; }
  const std::string& damage() const { return damage_; }
  // The offset of the closing zero word, once reached: what an appender keeps before it.
  std::size_t end_offset() const { return end_offset_; }

 private:
  bool fail(std::size_t offset, std::string what);
  // A string ended by a 0 byte within `limit` bytes (the 0 included), from pos_.
  bool take_string(std::size_t limit, std::string_view what, std::string& out);

  std::string_view bytes_;
  std::optional<PacketHeader> header_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  std::size_t end_offset_ = 0;
  std::size_t damage_offset_ = 0;
  std::string damage_;
};

}  // namespace pellmor
