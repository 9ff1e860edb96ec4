/*
 * Turns each problem into finished text when it is added, so the caller's views need not outlive
 * the call; nothing is printed until report().
 */
#include "generator/input_problems.h"

#include <cstdio>

namespace pellmor {

void InputProblems::add(std::string_view file, std::size_t line, std::string_view what) {
  // Counted before the cap is tested: of 12 problems 10 are kept, and report() ends with "... and
  // 2 more".
  ++count_;
  if (shown_.size() >= kShown) return;
  shown_.push_back(std::string(file) + ":" + std::to_string(line) + ": " + std::string(what));
}

void InputProblems::report(Console& console) const {
  for (const std::string& line : shown_) console.write_error_line(line);
  if (count_ > shown_.size()) {
    console.write_error_line("... and " + std::to_string(count_ - shown_.size()) + " more");
  }
}

std::string InputProblems::quoted(std::string_view text) {
  std::string result = "\"";
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE2 would be negative and pass for a control byte.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      result += escaped;
    } else {
      result += c;
    }
  }
  return result + "\"";
}

}  // namespace pellmor
