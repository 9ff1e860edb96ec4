// DOS text files on Linux: lines end at CR LF, CR or LF; a byte 0x1A ends the
// file; at most 255 bytes of a line are taken. Writers end lines with CR LF. A reader
// may take lines whole, and may read on past a 0x1A (for lists that are often joined
// end to end, each with its own end-of-file byte).
//
// The line logic works on a ByteSource / ByteSink, so it is the same for files
// (through the file-system seam) and for bytes in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  static constexpr std::size_t kDefaultBlock = 8192;

  // Reads the source in blocks of `block` bytes (a larger block means fewer reads of a
  // long file; a small one is cheap to set up for a short one).
  explicit TextReader(ByteSource& source, std::size_t block = kDefaultBlock);

  // Reads the next line without its line end, cut to 255 bytes (the rest of a longer
  // line is skipped) unless whole lines are taken. At the end of the text the line is
  // empty. False on a read error; from then on every call fails.
  bool read_line(std::string& line);
  // The same without a copy: `line` stays valid until the next call of any member. The
  // kReadAhead bytes after it may be read too (what they hold means nothing), so that a
  // caller may copy or compare a line in whole groups of bytes.
  static constexpr std::size_t kReadAhead = 16;
  bool read_line(std::string_view& line);
  // True when no byte is left or the next byte is 0x1A (with read_past_end_of_file_byte(),
  // when nothing but such bytes and their line ends is left). A read error counts as the
  // end and shows in failed().
  bool at_end() {
    if (pos_ < count_ && !zero_seen_) {
      if (buffer_[pos_] != kEndOfFileByte) return false;
      if (!past_end_of_file_byte_) return true;
    }
    return at_end_of_block();
  }
  bool failed() const { return failed_; }

  // From now on lines are taken whole, however long, instead of cut to 255 bytes.
  void take_whole_lines() { max_line_ = kWholeLine; }
  // From now on a byte 0x1A does not end the text: it ends the line it stands in as a line
  // end does (a CR LF, CR or LF right after it belongs to it), and is passed over at the
  // start of a line; reading goes on after it. It never joins the bytes around it into
  // one line.
  void read_past_end_of_file_byte() { past_end_of_file_byte_ = true; }

  // From now on a byte 0 ends the text where it stands: the line that holds it ends
  // before it (also when the 0 lies past the 255 bytes taken), zero_byte_seen() tells so, and
  // at_end() is true. Without this a 0 is an ordinary byte. A reader of an endless source
  // of zeros (/dev/zero) so stops at once instead of skipping one endless line.
  void stop_at_zero_byte() { stop_at_zero_ = true; }
  // True once a byte 0 ended the text.
  bool zero_byte_seen() const { return zero_seen_; }

 private:
  static constexpr char kEndOfFileByte = 0x1A;
  static constexpr std::size_t kWholeLine = static_cast<std::size_t>(-1);

  // at_end() when no byte is buffered.
  bool at_end_of_block();
  // Makes sure a byte is buffered unless the source is used up; false on error.
  bool fill();
  // The position of the first byte at or after pos_ that ends a run of ordinary bytes (a
  // line end, 0x1A, or a 0 when it stops the text), or count_ when none is buffered.
  std::size_t run_end() const;
  bool ends_run(char c) const;
  // read_line for a line that runs over the end of the buffer, or ends there.
  bool read_line_piecewise(std::string_view& line);
  // Passes over the 0x1A bytes at the start of a line, each with its line end, when they
  // do not end the text; false on a read error.
  bool skip_end_of_file_bytes();

  static constexpr std::size_t kSearchGroup = 16;

  ByteSource& source_;
  std::size_t block_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t count_ = 0;
  // A line that runs over the end of a block is gathered here, with kReadAhead bytes
  // beyond it; it grows only for a whole line longer than 255 bytes.
  std::vector<char> spill_ = std::vector<char>(kMaxLine + kReadAhead);
  std::size_t spill_size_ = 0;
  std::size_t max_line_ = kMaxLine;
  bool past_end_of_file_byte_ = false;
  bool exhausted_ = false;
  bool failed_ = false;
  bool stop_at_zero_ = false;
  bool zero_seen_ = false;
};

// Gathers lines and hands them to the sink in large blocks.
class TextWriter {
 public:
  explicit TextWriter(ByteSink& sink);

  // Appends the line and CR LF. False once any write has failed.
  bool write_line(std::string_view line);
  // A line may also be built in place, without a copy: begin_line gives room for up to
  // `size` bytes, and end_line ends the line where the bytes written there end (the
  // pointer past the last) and appends CR LF; it is write_line's result.
  char* begin_line(std::size_t size) {
    if (used_ + size + 2 > buffer_.size()) grow(used_ + size + 2);
    return buffer_.data() + used_;
  }
  bool end_line(char* end) {
    end[0] = '\r';
    end[1] = '\n';
    used_ = static_cast<std::size_t>(end + 2 - buffer_.data());
    if (used_ >= kWriteBlock) return flush();
    return !failed_;
  }
  // Writes out what is gathered. False once any write has failed.
  bool flush();
  bool failed() const { return failed_; }

 private:
  // Lines are gathered up to this size and written in one piece; with the longest line on
  // top it stays below the 65,535 bytes that one write of the file services carries.
  static constexpr std::size_t kWriteBlock = 60 * 1024;

  void grow(std::size_t needed);

  ByteSink& sink_;
  std::string buffer_;  // the first used_ bytes are gathered lines
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace pellmor
