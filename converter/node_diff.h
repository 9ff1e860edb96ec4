// Nodelist differences: each week a network publishes, beside the whole list, the
// difference to last week's (NODEDIFF.NNN), much smaller. Its first line is the first
// line of the list it applies to; then commands, one a line: "A n" adds the next n lines
// of the difference, "C n" copies n lines of the old list, "D n" passes over n lines of
// the old list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pellmor {

// The lines of a list or a difference, without their line ends (CR LF, CR or LF), up to
// its end-of-file byte (0x1A), which ends it as published: nothing after it counts.
std::vector<std::string_view> published_lines(std::string_view bytes);

struct DiffResult {
  enum class Status {
    applied,
    does_not_apply,  // its first line is not the list's first line
    damaged,         // a line that is no command, or a count past the end
  };
  Status status = Status::applied;
  // The new list as networks publish it: every line ended by CR LF, then the end-of-file
  // byte. Empty unless applied.
  std::string list;
  // For a damaged difference, what is wrong, beginning with its line number.
  std::string fault;
};

// Applies `difference` to `list`. Every line of the old list must be copied or passed
// over: a difference that ends before the old list does is damaged too.
DiffResult apply_difference(std::string_view list, std::string_view difference);

}  // namespace pellmor
