#include "ftn/text_file.h"

#include <algorithm>
#include <cstring>

namespace pellmor {

namespace {

constexpr char kEndOfFile = 0x1A;
// Lines are gathered up to this size and written in one piece; with the longest line on
// top it stays below the 65,535 bytes that one write of the file services carries.
constexpr std::size_t kWriteBlock = 60 * 1024;

}  // namespace

bool StringByteSource::read(char* buffer, std::size_t capacity, std::size_t& got) {
  got = std::min({capacity, piece_, bytes_.size() - pos_});
  std::memcpy(buffer, bytes_.data() + pos_, got);
  pos_ += got;
  return true;
}

TextReader::TextReader(ByteSource& source, std::size_t block)
    : source_(source),
      buffer_(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(block, 1))),
      block_(std::max<std::size_t>(block, 1)) {}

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
  for (std::size_t& next : next_) next = kUnknown;
  if (got == 0) exhausted_ = true;
  return true;
}

std::size_t TextReader::run_end() {
  static constexpr char kEnds[4] = {'\r', '\n', kEndOfFile, '\0'};
  const std::size_t kinds = stop_at_zero_ ? 4 : 3;
  std::size_t end = count_;
  for (std::size_t kind = 0; kind < kinds; ++kind) {
    std::size_t& next = next_[kind];
    if (next == kUnknown || next < pos_) {
      const void* found = std::memchr(buffer_.get() + pos_, kEnds[kind], count_ - pos_);
      next = found != nullptr
                 ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get())
                 : count_;
    }
    end = std::min(end, next);
  }
  return end;
}

bool TextReader::at_end() {
  if (zero_seen_) return true;
  if (!fill()) return true;
  return pos_ >= count_ || buffer_[pos_] == kEndOfFile;
}

bool TextReader::read_line(std::string& line) {
  std::string_view view;
  const bool ok = read_line(view);
  line.assign(view);
  return ok;
}

bool TextReader::read_line(std::string_view& line) {
  line = {};
  spill_.clear();
  bool spilled = false;  // the line began in an earlier block and is gathered in spill_
  // Takes the bytes [from, to) of the buffer into the line, up to 255 in all.
  const auto take = [&](std::size_t from, std::size_t to) {
    const std::size_t have = spilled ? spill_.size() : 0;
    const std::size_t room = kMaxLine - std::min(have, kMaxLine);
    const std::size_t length = std::min(to - from, room);
    if (spilled) {
      spill_.append(buffer_.get() + from, length);
      line = spill_;
    } else {
      line = std::string_view(buffer_.get() + from, length);
    }
  };
  // Keeps the line apart before the buffer is filled again.
  const auto spill = [&] {
    if (!spilled) {
      spill_.assign(line);
      spilled = true;
    }
    line = spill_;
  };
  if (zero_seen_) return !failed_;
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
    if (c == kEndOfFile) return true;  // stays unread, so at_end() sees it
    if (c == '\0') {
      zero_seen_ = true;
      return true;
    }
    ++pos_;
    if (c == '\r') {
      if (pos_ >= count_) spill();  // the LF that may follow is in the next block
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
