#pragma once

// Test helpers: a message directory under /tmp, and stored message files built byte by
// byte, so that the reader can be tried on files no writer of ours would make.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace pellmor::testing_support {

// A fresh directory under /tmp, removed with everything in it at the end of the test.
class MessageDir {
 public:
  MessageDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellmor-msg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~MessageDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  MessageDir(const MessageDir&) = delete;
  MessageDir& operator=(const MessageDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void put(std::string_view name, std::string_view bytes) const {
    std::ofstream(file(name), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::string get(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string path_;
};

inline std::string le16(std::uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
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
  std::uint16_t reply_to = 0;
  std::uint16_t attributes = 0;
  std::uint16_t next_reply = 0;

  static std::string field(const std::string& text, std::size_t width) {
    std::string bytes = text.substr(0, width);
    bytes.resize(width, '\0');
    return bytes;
  }

  // The header followed by `text` as given: a caller adds the terminating 0 or not.
  std::string with_text(std::string_view text) const {
    std::string bytes = field(from, 36) + field(to, 36) + field(subject, 72) +
                        field(date_time, 20) + le16(0) + le16(dest_node) + le16(orig_node) +
                        le16(cost) + le16(orig_net) + le16(dest_net) + std::string(8, '\0') +
                        le16(reply_to) + le16(attributes) + le16(next_reply);
    bytes.append(text);
    return bytes;
  }
};

}  // namespace pellmor::testing_support
