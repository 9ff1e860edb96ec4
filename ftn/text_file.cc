#include "ftn/text_file.h"

#include <algorithm>
#include <cstring>

namespace pellmor {

namespace {

constexpr char kEndOfFile = 0x1A;
constexpr std::size_t kWriteBlock = 64 * 1024;

}  // namespace

bool StringByteSource::read(char* buffer, std::size_t capacity, std::size_t& got) {
  got = std::min({capacity, piece_, bytes_.size() - pos_});
  std::memcpy(buffer, bytes_.data() + pos_, got);
  pos_ += got;
  return true;
}

bool TextReader::fill() {
  if (failed_) return false;
  if (pos_ < count_ || exhausted_) return true;
  std::size_t got = 0;
  if (!source_.read(buffer_, sizeof buffer_, got)) {
    failed_ = true;
    return false;
  }
  pos_ = 0;
  count_ = got;
  if (got == 0) exhausted_ = true;
  return true;
}

bool TextReader::at_end() {
  if (zero_seen_ || !fill()) return true;
  return pos_ >= count_ || buffer_[pos_] == kEndOfFile;
}

bool TextReader::read_line(std::string& line) {
  line.clear();
  if (zero_seen_) return true;
  while (true) {
    if (!fill()) return false;
    if (pos_ >= count_) return true;  // end of the source: the last line needs no line end
    // The run of ordinary bytes up to the next line end or 0x1A, taken at once.
    std::size_t end = pos_;
    while (end < count_ && buffer_[end] != '\r' && buffer_[end] != '\n' &&
           buffer_[end] != kEndOfFile && (buffer_[end] != '\0' || !stop_at_zero_)) {
      ++end;
    }
    if (line.size() < kMaxLine) {
      line.append(buffer_ + pos_, std::min(end - pos_, kMaxLine - line.size()));
    }
    pos_ = end;
    if (pos_ >= count_) continue;  // the line goes on in the next block
    const char c = buffer_[pos_];
    if (c == kEndOfFile) return true;  // stays unread, so at_end() sees it
    if (c == '\0') {
      zero_seen_ = true;  // nothing after it is read
      return true;
    }
    ++pos_;
    if (c == '\r') {
      if (!fill()) return false;
      if (pos_ < count_ && buffer_[pos_] == '\n') ++pos_;
    }
    return true;
  }
}

bool TextWriter::write_line(std::string_view line) {
  pending_.append(line);
  pending_.append("\r\n");
  if (pending_.size() >= kWriteBlock) return flush();
  return !failed_;
}

bool TextWriter::flush() {
  if (!pending_.empty() && !failed_) {
    failed_ = !sink_.write(pending_.data(), pending_.size());
  }
  pending_.clear();
  return !failed_;
}

}  // namespace pellmor
