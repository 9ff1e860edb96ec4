#include "ftn/text_file.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellmor {

namespace {

constexpr char kEndOfFile = 0x1A;

}  // namespace

bool StringByteSource::read(char* buffer, std::size_t capacity, std::size_t& got) {
  got = std::min({capacity, piece_, bytes_.size() - pos_});
  std::memcpy(buffer, bytes_.data() + pos_, got);
  pos_ += got;
  return true;
}

TextReader::TextReader(ByteSource& source, std::size_t block)
    : source_(source),
      block_(std::max<std::size_t>(block, 1)),
      // Zeroed, and longer than a block, so that the search may look at whole 16-byte
      // groups past the last byte read, and a caller past the end of a line.
      buffer_(std::make_unique<char[]>(block_ + kReadAhead)) {
  static_assert(kSearchGroup <= kReadAhead);
}

bool TextReader::fill() {
  if (failed_) return false;
  if (pos_ < count_ || exhausted_) return true;
  std::size_t got = 0;
  if (!source_.read(buffer_.get(), block_, got)) {
    failed_ = true;
    return false;
  }
  pos_ = 0;
  count_ = got;
  if (got == 0) exhausted_ = true;
  return true;
}

bool TextReader::ends_run(char c) const {
  return c == '\r' || c == '\n' || c == kEndOfFile || (c == '\0' && stop_at_zero_);
}

std::size_t TextReader::run_end() const {
  const char* const buffer = buffer_.get();
  std::size_t at = pos_;
#if defined(__SSE2__)
  // Every byte that ends a run is below 0x20: sixteen bytes at a time are tested for
  // that at once, and only such bytes (rare others are tabs) are looked at one by one.
  const __m128i below_0x20 = _mm_set1_epi8(0x1F);
  while (at < count_) {
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + at));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(group, below_0x20), below_0x20)));
    while (mask != 0) {
      const std::size_t hit = at + static_cast<std::size_t>(__builtin_ctz(mask));
      if (hit >= count_) return count_;
      if (ends_run(buffer[hit])) return hit;
      mask &= mask - 1;
    }
    at += kSearchGroup;
  }
  return count_;
#else
  for (; at < count_; ++at) {
    if (ends_run(buffer[at])) return at;
  }
  return count_;
#endif
}

bool TextReader::at_end_of_block() {
  if (zero_seen_) return true;
  if (past_end_of_file_byte_ && !skip_end_of_file_bytes()) return true;
  if (!fill()) return true;
  return pos_ >= count_ || buffer_[pos_] == kEndOfFile;
}

bool TextReader::skip_end_of_file_bytes() {
  while (true) {
    if (!fill()) return false;
    if (pos_ >= count_ || buffer_[pos_] != kEndOfFile) return true;
    ++pos_;
    if (!fill()) return false;
    if (pos_ >= count_) return true;
    const char c = buffer_[pos_];
    if (c != '\r' && c != '\n') continue;
    ++pos_;
    if (c == '\r') {
      if (!fill()) return false;
      if (pos_ < count_ && buffer_[pos_] == '\n') ++pos_;
    }
  }
}

bool TextReader::read_line(std::string& line) {
  std::string_view view;
  const bool ok = read_line(view);
  line.assign(view);
  return ok;
}

bool TextReader::read_line(std::string_view& line) {
  // Most lines lie whole in the buffer, with their line end: taken without further ado.
  if (pos_ < count_ && !zero_seen_ && !failed_ && buffer_[pos_] != kEndOfFile) {
    const std::size_t end = run_end();
    if (end + 1 < count_) {
      const char c = buffer_[end];
      // A 0x1A that ends the line, with room to see the line end that may follow it.
      const bool end_of_file_byte = c == kEndOfFile && past_end_of_file_byte_ && end + 2 < count_;
      if (c == '\n' || c == '\r' || end_of_file_byte) {
        line = std::string_view(buffer_.get() + pos_, std::min(end - pos_, max_line_));
        pos_ = end + 1;
        char line_end = c;
        if (end_of_file_byte) {
          line_end = buffer_[pos_];
          if (line_end == '\r' || line_end == '\n') ++pos_;
        }
        if (line_end == '\r' && buffer_[pos_] == '\n') ++pos_;
        return true;
      }
    }
  }
  return read_line_piecewise(line);
}

bool TextReader::read_line_piecewise(std::string_view& line) {
  line = {};
  bool spilled = false;  // the line began in an earlier block and is gathered in spill_
  // Room in spill_ for `size` bytes of a line and the bytes read ahead of it.
  const auto make_room = [&](std::size_t size) {
    if (spill_.size() < size + kReadAhead)
      spill_.resize(std::max(size + kReadAhead, 2 * spill_.size()));
  };
  // Takes the bytes [from, to) of the buffer into the line, up to 255 in all unless whole
  // lines are taken.
  const auto take = [&](std::size_t from, std::size_t to) {
    const std::size_t have = spilled ? spill_size_ : 0;
    const std::size_t length = std::min(to - from, max_line_ - std::min(have, max_line_));
    if (spilled) {
      make_room(spill_size_ + length);
      std::memcpy(spill_.data() + spill_size_, buffer_.get() + from, length);
      spill_size_ += length;
      line = std::string_view(spill_.data(), spill_size_);
    } else {
      line = std::string_view(buffer_.get() + from, length);
    }
  };
  // Keeps the line apart before the buffer is filled again.
  const auto spill = [&] {
    if (!spilled) {
      make_room(line.size());
      std::memcpy(spill_.data(), line.data(), line.size());
      spill_size_ = line.size();
      spilled = true;
    }
    line = std::string_view(spill_.data(), spill_size_);
  };
  if (zero_seen_) return !failed_;
  if (past_end_of_file_byte_ && !skip_end_of_file_bytes()) return false;
  while (true) {
    if (!fill()) return false;
    if (pos_ >= count_) return true;  // end of the source: the last line needs no line end
    // The run of ordinary bytes up to the next line end, taken at once.
    const std::size_t start = pos_;
    pos_ = run_end();
    take(start, pos_);
    if (pos_ >= count_) {  // the line goes on in the next block
      spill();
      continue;
    }
    const char c = buffer_[pos_];
    if (c == kEndOfFile && !past_end_of_file_byte_) return true;  // stays unread for at_end()
    if (c == '\0') {
      zero_seen_ = true;
      return true;
    }
    ++pos_;
    char line_end = c;
    if (c == kEndOfFile) {  // ends the line; a line end right after it belongs to it
      if (pos_ >= count_) spill();
      if (!fill()) return false;
      if (pos_ >= count_) return true;
      line_end = buffer_[pos_];
      if (line_end != '\r' && line_end != '\n') return true;
      ++pos_;
    }
    if (line_end == '\r') {
      if (pos_ >= count_) spill();  // the LF that may follow is in the next block
      if (!fill()) return false;
      if (pos_ < count_ && buffer_[pos_] == '\n') ++pos_;
    }
    return true;
  }
}

TextWriter::TextWriter(ByteSink& sink) : sink_(sink), buffer_(kWriteBlock + 4096, '\0') {}

void TextWriter::grow(std::size_t needed) { buffer_.resize(std::max(needed, 2 * buffer_.size())); }

bool TextWriter::write_line(std::string_view line) {
  char* const start = begin_line(line.size());
  std::memcpy(start, line.data(), line.size());
  return end_line(start + line.size());
}

bool TextWriter::flush() {
  if (used_ > 0 && !failed_) failed_ = !sink_.write(buffer_.data(), used_);
  used_ = 0;
  return !failed_;
}

}  // namespace pellmor
