/*
 * Makes a new nodelist from an old one and a difference, line by line, as the reader asks for
 * bytes. begin() comes first: it compares the first lines, then runs the commands up to the first
 * new line and leaves that pending for read(). From there read() pulls lines from next_line(),
 * which takes added ones from the difference and copied ones from the old list. A failed read sets
 * `failed_`; a difference that does not fit sets `status_` and just ends the bytes, so the status
 * has to be looked at after reading.
 */
#include "converter/node_diff.h"

#include <algorithm>
#include <cstring>

namespace pellmor {

namespace {

constexpr char kEndOfFile = '\x1A';
// No list has a billion lines; more digits are no count.
constexpr std::size_t kMaxCountDigits = 9;
// The old list is read in blocks of this size: few reads for a nodelist of megabytes.
constexpr std::size_t kOldListBlock = 60 * 1024;

struct Command {
  char kind = 0;  // 'A', 'C' or 'D'
  std::size_t count = 0;
};

// "A3", "C 185": the letter, blanks allowed before the count and after it.
std::optional<Command> read_command(std::string_view line) {
  if (line.empty() || (line[0] != 'A' && line[0] != 'C' && line[0] != 'D')) return std::nullopt;
  Command command;
  command.kind = line[0];
  line.remove_prefix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  // Nine digits make 999,999,999 at the most, which even a 32-bit size_t holds.
  if (line.empty() || line.size() > kMaxCountDigits) return std::nullopt;
  for (const char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    command.count = command.count * 10 + static_cast<std::size_t>(c - '0');
  }
  return command;
}

std::string command_text(char kind, std::size_t count) {
  std::string text = std::to_string(count);
  text.insert(text.begin(), kind);
  return text;
}

}  // namespace

// The lines are views into `bytes`, which must outlive them. CR, LF and CR LF each end one line,
// so two CR LF in a row give an empty line, while one at the very end adds none.
std::vector<std::string_view> published_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFile));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// The views in `diff_lines_` point into the member `difference_`, not the parameter, whose text
// has been moved away; they hold as long as that member is unchanged.
DiffApplier::DiffApplier(std::unique_ptr<ByteSource> old_list, std::string difference)
    : old_source_(std::move(old_list)),
      old_(*old_source_, kOldListBlock),
      difference_(std::move(difference)),
      diff_lines_(published_lines(difference_)) {
  old_.take_whole_lines();
}

DiffApplier::Next DiffApplier::damaged(std::size_t line_number, std::string_view what) {
  status_ = Status::damaged;
  fault_ = "line " + std::to_string(line_number) + ": " + std::string(what);
  return Next::stop;
}

bool DiffApplier::begin() {
  if (diff_lines_.empty()) {
    damaged(1, "it is empty");
    return true;
  }
  std::string_view first;
  if (old_.at_end()) {
    if (old_.failed()) return false;
    status_ = Status::does_not_apply;
    return true;
  }
  if (!old_.read_line(first)) return false;
  if (first != diff_lines_[0]) {
    status_ = Status::does_not_apply;
    return true;
  }
  // It is the old list's first line still, for the commands to copy or pass over.
  old_first_line_ = std::string(first);
  // The reader is already past this line, so old_line() has to hand it out again: a D1 or C1 at
  // the start counts it.
  old_first_line_held_ = true;
  std::string_view line;
  switch (next_line(line)) {
    case Next::line:
      first_line_ = std::string(line);
      pending_ = *first_line_ + "\r\n";
      break;
    case Next::end:
      lines_done_ = true;
      break;
    case Next::stop:
      return !failed_;
  }
  return true;
}

DiffApplier::Next DiffApplier::old_line(std::string_view& line) {
  if (old_first_line_held_) {
    old_first_line_held_ = false;
    line = old_first_line_;
    return Next::line;
  }
  if (old_.at_end()) {
    if (old_.failed()) {
      failed_ = true;
      return Next::stop;
    }
    return damaged(command_line_,
                   command_text(kind_, count_) + " runs past the end of the old list");
  }
  if (!old_.read_line(line)) {
    failed_ = true;
    return Next::stop;
  }
  return Next::line;
}

DiffApplier::Next DiffApplier::end_of_difference() {
  std::size_t left = old_first_line_held_ ? 1 : 0;
  for (std::string_view line; !old_.at_end(); ++left) {
    if (!old_.read_line(line)) break;
  }
  if (old_.failed()) {
    failed_ = true;
    return Next::stop;
  }
  if (left > 0) {
    return damaged(diff_lines_.size(), "it ends before the old list does (" + std::to_string(left) +
                                           " lines of it left)");
  }
  return Next::end;
}

DiffApplier::Next DiffApplier::next_line(std::string_view& line) {
  while (true) {
    // With C2, two calls each return an old line; a D1 drops the next one and loops on without
    // returning; an A1 gives the line that follows its command.
    if (left_ > 0) {
      if (kind_ == 'A') {
        --left_;
        line = diff_lines_[at_++];
        return Next::line;
      }
      if (const Next next = old_line(line); next != Next::line) return next;
      --left_;
      if (kind_ == 'C') return Next::line;
      continue;
    }
    if (at_ >= diff_lines_.size()) return end_of_difference();
    const std::size_t line_number = at_ + 1;
    const std::optional<Command> command = read_command(diff_lines_[at_]);
    if (!command) {
      std::string what = "\"";
      what += diff_lines_[at_];
      return damaged(line_number, what + "\" is no command (A, C or D and a count)");
    }
    ++at_;
    // `at_` is at most the number of lines here, so the subtraction cannot wrap. This check keeps
    // the A branch above within the difference; C and D are checked line by line in old_line(),
    // the old list's length being unknown.
    if (command->kind == 'A' && command->count > diff_lines_.size() - at_) {
      return damaged(line_number, command_text(command->kind, command->count) +
                                      " runs past the end of the difference");
    }
    kind_ = command->kind;
    left_ = command->count;
    count_ = command->count;
    command_line_ = line_number;
  }
}

bool DiffApplier::read(char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  if (failed_) return false;
  while (got < capacity) {
    if (pending_at_ < pending_.size()) {
      const std::size_t n = std::min(capacity - got, pending_.size() - pending_at_);
      std::memcpy(buffer + got, pending_.data() + pending_at_, n);
      got += n;
      pending_at_ += n;
      if (pending_at_ == pending_.size()) {
        pending_.clear();
        pending_at_ = 0;
      }
      continue;
    }
    // A fault in the difference ends the bytes here without the closing 0x1A, and read() still
    // returns true.
    if (status_ != Status::applied || ended_) break;
    if (lines_done_) {
      buffer[got++] = kEndOfFile;
      ended_ = true;
      break;
    }
    std::string_view line;
    switch (next_line(line)) {
      case Next::line:
        // The 2 is for CR LF. With 10 bytes of room a line of 8 goes straight in; one of 9 waits
        // in `pending_` and is handed out in parts.
        if (line.size() + 2 <= capacity - got) {
          // An empty line's data() may be null, which memcpy must not be given even for 0 bytes.
          if (!line.empty()) std::memcpy(buffer + got, line.data(), line.size());
          got += line.size();
          buffer[got++] = '\r';
          buffer[got++] = '\n';
        } else {
          pending_.assign(line);
          pending_ += "\r\n";
        }
        break;
      case Next::end:
        lines_done_ = true;
        break;
      case Next::stop:
        if (failed_) return false;
        break;
    }
  }
  return true;
}

}  // namespace pellmor
