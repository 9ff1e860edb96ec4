// DOS text files on Linux: lines end at CR LF, CR or LF; a byte 0x1A ends the
// file; at most 255 bytes of a line are taken. Writers end lines with CR LF.
//
// The line logic works on a ByteSource / ByteSink, so it is the same for files
// (through the file-system seam) and for bytes in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellmor {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes; `got` is 0 at the end. False on a read error.
  virtual bool read(char* buffer, std::size_t capacity, std::size_t& got) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all bytes; false when they could not all be written.
  virtual bool write(const char* bytes, std::size_t count) = 0;
  // Ends the writing; false when what was written may not have reached its place.
  virtual bool close() { return true; }
};

// Bytes held in memory, handed out in pieces of at most `piece` bytes.
class StringByteSource final : public ByteSource {
 public:
  explicit StringByteSource(std::string bytes, std::size_t piece = 4096)
      : bytes_(std::move(bytes)), piece_(piece) {}
  bool read(char* buffer, std::size_t capacity, std::size_t& got) override;

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

class StringByteSink final : public ByteSink {
 public:
  bool write(const char* bytes, std::size_t count) override {
    bytes_.append(bytes, count);
    return true;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class TextReader {
 public:
  static constexpr std::size_t kMaxLine = 255;

  explicit TextReader(ByteSource& source) : source_(source) {}

  // Reads the next line without its line end, cut to 255 bytes (the rest of a longer
  // line is skipped). At the end of the text the line is empty. False on a read error;
  // from then on every call fails.
  bool read_line(std::string& line);
  // True when no byte is left or the next byte is 0x1A. A read error counts as the end
  // and shows in failed().
  bool at_end();
  bool failed() const { return failed_; }

  // From now on a byte 0 ends the reading: read_line returns the line up to it,
  // zero_byte_seen() turns true and at_end() too. For inputs where a 0 can only be an
  // error, so that a source of endless zeros (/dev/zero) is not read on.
  void stop_at_zero_byte() { stop_at_zero_ = true; }
  bool zero_byte_seen() const { return zero_seen_; }

 private:
  // Makes sure a byte is buffered unless the source is used up; false on error.
  bool fill();

  ByteSource& source_;
  char buffer_[8192];
  std::size_t pos_ = 0;
  std::size_t count_ = 0;
  bool exhausted_ = false;
  bool failed_ = false;
  bool stop_at_zero_ = false;
  bool zero_seen_ = false;
};

// Gathers lines and hands them to the sink in large blocks.
class TextWriter {
 public:
  explicit TextWriter(ByteSink& sink) : sink_(sink) {}
  ~TextWriter() = default;

  // Appends the line and CR LF. False once any write has failed.
  bool write_line(std::string_view line);
  // Writes out what is gathered. False once any write has failed.
  bool flush();
  bool failed() const { return failed_; }

 private:
  ByteSink& sink_;
  std::string pending_;
  bool failed_ = false;
};

}  // namespace pellmor
