// Lines of the run's input files that stop the run before its first message, told as
// FILE:LINE: WHAT, so that a sysop can mend them all at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/console.h"

namespace pellmor {

class InputProblems {
 public:
  // How many lines are told one by one; the rest are only counted.
  static constexpr std::size_t kShown = 10;

  void add(std::string_view file, std::size_t line, std::string_view what);
  bool empty() const { return count_ == 0; }
  std::size_t count() const { return count_; }
  // One error line for each of the first kShown, then "... and N more".
  void report(Console& console) const;

  // `text` in double quotes for an error line, control bytes shown as \xNN so that a
  // line of binary junk cannot steer the terminal; other bytes stay as they are.
  static std::string quoted(std::string_view text);

 private:
  std::vector<std::string> shown_;
  std::size_t count_ = 0;
};

}  // namespace pellmor
