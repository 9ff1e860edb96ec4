/*
 * Feeds the template's lines to the caller's `put`, choosing for each message between kept lines
 * and a fresh read. check() comes first and keeps the lines just of an input that is not a regular
 * file; copy() then serves every message, through read_all() when no kept lines hold. Both ways of
 * keeping share lines_: kept_ makes it final, while unchanged_kept_ lets it stand until the file's
 * stat differs from read_state_.
 */
#include "generator/message_template.h"

#include <memory>
#include <optional>

#include "files/file_stream.h"
#include "files/io_error.h"
#include "files/io_state.h"
#include "ftn/text_file.h"
#include "ftn/utc_offset.h"

namespace pellmor {

MessageTemplate::Outcome MessageTemplate::read_all(std::vector<std::string>& lines,
                                                   InputProblems& problems, bool& regular) {
  const std::unique_ptr<ByteSource> file = open_input_stream(fs_, name_, failure_code_, &regular);
  if (!file) return Outcome::cannot_open;
  TextReader reader(*file);
  reader.stop_at_zero_byte();
  reader.take_whole_lines();  // every line goes into the messages whole
  std::string line;
  std::size_t number = 0;
  // The end is tested after a read, so even a file of zero bytes gives its one empty line.
  do {
    if (!reader.read_line(line)) {
      failure_code_ = last_io_error;
      return Outcome::cannot_read;
    }
    ++number;
    if (reader.zero_byte_seen()) {
      problems.add(name_, number, "contains a 0 byte");
      return Outcome::zero_byte;
    }
    lines.emplace_back(line);
  } while (!reader.at_end());
  // A read that fails where the end is looked for is a failure too, not the end.
  if (reader.failed()) {
    failure_code_ = last_io_error;
    return Outcome::cannot_read;
  }
  return Outcome::ok;
}

MessageTemplate::Outcome MessageTemplate::check(InputProblems& problems) {
  bool regular = true;
  std::vector<std::string> lines;
  const Outcome outcome = read_all(lines, problems, regular);
  if (outcome == Outcome::cannot_open) return Outcome::ok;  // told with the first message
  // A pipe's bytes are gone once read, so copy() must find them in lines_. The lines of a regular
  // file are dropped here.
  if (!regular) {
    kept_ = true;
    lines_ = std::move(lines);
  }
  // A 0 byte is already told in `problems`; a failed read goes back as the outcome.
  return outcome == Outcome::zero_byte ? Outcome::ok : outcome;
}

bool MessageTemplate::settled(const FileStat& st) const {
  if (clock_ == nullptr || st.mtime_ns == 0 || st.ctime_ns == 0) return false;
  const std::optional<std::int64_t> now = unix_time(clock_->now());
  constexpr std::int64_t kSecond = 1000000000;
  // With the clock at 100 s, both times must lie before 99 s; 99 s itself does not pass.
  return now && st.mtime_ns < (*now - 1) * kSecond && st.ctime_ns < (*now - 1) * kSecond;
}

MessageTemplate::Outcome MessageTemplate::copy(const std::function<void(std::string_view)>& put,
                                               InputProblems& problems, bool reported_unchanged) {
  if (kept_ || (unchanged_kept_ && reported_unchanged)) {
    for (const std::string& line : lines_) put(line);
    return Outcome::ok;
  }
  FileStat st;
  const bool looked =
      clock_ != nullptr && fs_.stat(name_, st) == io_code::ok && st.type == EntryType::regular;
  // The ctime catches an edit that keeps the size and has its mtime set back.
  if (looked && unchanged_kept_ && st.device == read_state_.device &&
      st.inode == read_state_.inode && st.size == read_state_.size &&
      st.mtime_ns == read_state_.mtime_ns && st.ctime_ns == read_state_.ctime_ns) {
    for (const std::string& line : lines_) put(line);
    return Outcome::ok;
  }
  // Cleared before the reading: after a failed read, a later call with `reported_unchanged` must
  // not hand out the old lines.
  unchanged_kept_ = false;
  bool regular = true;
  std::vector<std::string> lines;
  const Outcome outcome = read_all(lines, problems, regular);
  // Nothing reaches `put` until the whole file is read, so a failure halfway hands out no lines.
  if (outcome != Outcome::ok) return outcome;
  for (const std::string& line : lines) put(line);
  // The stat was made before the reading: a change since then shows at the next look.
  if (looked && regular && settled(st)) {
    lines_ = std::move(lines);
    read_state_ = st;
    unchanged_kept_ = true;
  }
  return Outcome::ok;
}

}  // namespace pellmor
