// For tests: the bytes of stored messages, built field by field, so that writers can be
// checked byte for byte and readers tried on files no writer of ours would make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellmor::test_support {

inline std::string le16(std::uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string le32(std::uint32_t v) {
  return le16(static_cast<std::uint16_t>(v & 0xFFFF)) + le16(static_cast<std::uint16_t>(v >> 16));
}
// A header field: the text (cut to `width`), then zeros up to `width`.
inline std::string field(std::string_view text, std::size_t width) {
  std::string bytes(text.substr(0, width));
  bytes.resize(width, '\0');
  return bytes;
}

// The 190-byte header of a stored message; every field is given as the file holds it.
struct RawHeader {
  std::string from = "Sender One";
  std::string to = "Recipient Two";
  std::string subject = "Test";
  std::string date_time = "07 Mar 24  14:05:09";  // up to 20 bytes, zero-filled
  std::uint16_t dest_node = 3;
  std::uint16_t orig_node = 1;
  std::uint16_t cost = 0;
  std::uint16_t orig_net = 100;
  std::uint16_t dest_net = 200;
  std::uint32_t date_written = 0;
  std::uint32_t date_arrived = 0;
  std::uint16_t reply_to = 0;
  std::uint16_t attributes = 0;
  std::uint16_t next_reply = 0;

  // The header followed by `text` as given: a caller adds the terminating 0 or not.
  std::string with_text(std::string_view text) const {
    std::string bytes = field(from, 36) + field(to, 36) + field(subject, 72) +
                        field(date_time, 20) + le16(0) + le16(dest_node) + le16(orig_node) +
                        le16(cost) + le16(orig_net) + le16(dest_net) + le32(date_written) +
                        le32(date_arrived) + le16(reply_to) + le16(attributes) + le16(next_reply);
    bytes.append(text);
    return bytes;
  }
};

}  // namespace pellmor::test_support
