// Nodelist differences: each week a network publishes, beside the whole list, the
// difference to last week's (NODEDIFF.NNN), much smaller. Its first line is the first
// line of the list it applies to; then commands, one a line: "A n" adds the next n lines
// of the difference, "C n" copies n lines of the old list, "D n" passes over n lines of
// the old list.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/text_file.h"

namespace pellmor {

// The lines of a list or a difference, without their line ends (CR LF, CR or LF), up to
// its end-of-file byte (0x1A), which ends it as published: nothing after it counts.
std::vector<std::string_view> published_lines(std::string_view bytes);

// A difference applied to the old list as that is read: the new list comes out as the old
// one goes in, and neither is held whole (a nodelist has megabytes; its difference is
// small and is held). The new list comes out as networks publish it: every line ended by
// CR LF, then the end-of-file byte. Every line of the old list must be copied or passed
// over: a difference that ends before the old list does is damaged too.
class DiffApplier final : public ByteSource {
 public:
  enum class Status {
    applied,         // it fits, as far as the new list has been read
    does_not_apply,  // its first line is not the list's first line
    damaged,         // a line that is no command, or a count past the end
  };

  DiffApplier(std::unique_ptr<ByteSource> old_list, std::string difference);

  // Compares the old list's first line with the difference's, before anything else, and
  // makes the new list's first line ahead. False on a read error of the old list. To be
  // called once, before read().
  bool begin();
  // The new list's first line, once begin() found the difference to fit; nothing when the
  // new list has no line or the difference is damaged before its first line.
  const std::optional<std::string>& first_line() const { return first_line_; }

  // The new list's next bytes; nothing more once it is damaged (status() tells). False on a
  // read error of the old list.
  bool read(char* buffer, std::size_t capacity, std::size_t& got) override;

  Status status() const { return status_; }
  // For a damaged difference, what is wrong, beginning with its line number.
  const std::string& fault() const { return fault_; }

 private:
  enum class Next { line, end, stop };  // stop: damaged, or a read error (failed_)
  // The new list's next line: a line of the difference or of the old list's reader, valid
  // until the next call.
  Next next_line(std::string_view& line);
  // The old list's next line for a C or D command; stop when there is none.
  Next old_line(std::string_view& line);
  // At the end of the difference: the old list must be used up.
  Next end_of_difference();
  Next damaged(std::size_t line_number, std::string_view what);

  std::unique_ptr<ByteSource> old_source_;
  TextReader old_;
  std::string old_first_line_;  // read to compare, and not yet copied or passed over
  bool old_first_line_held_ = false;
  std::string difference_;
  std::vector<std::string_view> diff_lines_;
  std::size_t at_ = 1;            // the next line of the difference to read
  char kind_ = 0;                 // the command under way: 'A', 'C' or 'D'
  std::size_t count_ = 0;         // its count
  std::size_t left_ = 0;          // what is left of it
  std::size_t command_line_ = 0;  // its line number

  // Bytes made but not yet handed out: the first line made ahead, or a line longer than
  // the room a read gave.
  std::string pending_;
  std::size_t pending_at_ = 0;
  bool lines_done_ = false;  // every line made: the end-of-file byte is next
  bool ended_ = false;       // the end-of-file byte handed out
  bool failed_ = false;
  Status status_ = Status::applied;
  std::string fault_;
  std::optional<std::string> first_line_;
};

}  // namespace pellmor
