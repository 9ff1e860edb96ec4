// Length-limited byte text: the one text type of Pellmor.
//
// A Text holds 0 to 255 bytes in code page 866. Nothing is ever decoded: a
// byte is a byte. Every way of building or growing a Text cuts at 255 bytes,
// so no caller has to remember the limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellmor {

class Text {
 public:
  static constexpr std::size_t kMaxLength = 255;

  Text() = default;
  Text(std::string_view bytes);  // NOLINT: implicit on purpose, texts are values
  Text(const char* bytes) : Text(std::string_view(bytes)) {}         // NOLINT
  Text(const std::string& bytes) : Text(std::string_view(bytes)) {}  // NOLINT

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // Byte at a 0-based index, as an unsigned value.
  unsigned char at(std::size_t index) const { return static_cast<unsigned char>(bytes_[index]); }
  unsigned char back() const { return static_cast<unsigned char>(bytes_.back()); }
  std::string_view view() const { return bytes_; }
  const std::string& str() const { return bytes_; }
  const char* data() const { return bytes_.data(); }

  // The first `length` bytes (all of them when the text is shorter).
  Text first(std::size_t length) const { return Text(view().substr(0, length)); }
  // Bytes from 0-based `start`, at most `length` of them; empty beyond the end.
  Text sub(std::size_t start, std::size_t length = kMaxLength) const;

  // Appending stops silently at 255 bytes.
  Text& operator+=(std::string_view more);
  Text& operator+=(const Text& more) { return *this += more.view(); }
  Text& operator+=(const std::string& more) { return *this += std::string_view(more); }
  Text& operator+=(const char* more) { return *this += std::string_view(more); }
  Text& operator+=(char byte) { return *this += std::string_view(&byte, 1); }

  friend Text operator+(Text left, std::string_view right) { return left += right; }
  friend Text operator+(Text left, const Text& right) { return left += right.view(); }
  friend Text operator+(Text left, const char* right) { return left += std::string_view(right); }
  friend Text operator+(Text left, const std::string& right) {
    return left += std::string_view(right);
  }
  friend Text operator+(Text left, char right) { return left += right; }

  friend bool operator==(const Text& a, const Text& b) { return a.bytes_ == b.bytes_; }
  friend bool operator==(const Text& a, std::string_view b) { return a.bytes_ == b; }
  friend bool operator==(const Text& a, const char* b) { return a.bytes_ == b; }
  friend bool operator==(const Text& a, const std::string& b) { return a.bytes_ == b; }

 private:
  std::string bytes_;
};

}  // namespace pellmor
