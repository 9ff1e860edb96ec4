// Console lines in the 16 PC text colours, shown as ANSI colours on a terminal.
#pragma once

#include <cstdio>
#include <string_view>

#include "ftn/text.h"

namespace pellmor {

// The normal colour, set again after every coloured line.
inline constexpr int kNormalColour = 7;

// Whether standard output should carry colours: only on a terminal and when NO_COLOR is
// unset or empty; FORCE_COLOR (non-empty, not "0") turns them on for any output.
bool colour_wanted_for_stdout();
// The same rule for any stream (standard error, say): colours only on a terminal.
bool colour_wanted_for(std::FILE* stream);

// The ANSI select-graphic-rendition sequence for a PC colour (0 to 15); colour 7 is the
// terminal's default.
std::string_view ansi_colour(int colour);

class Console {
 public:
  Console(std::FILE* out, bool use_colour) : out_(out), use_colour_(use_colour) {}

  // The text and a line end in the colour in force.
  void write_line(const Text& text);
  // The text and a line end in `colour`, then colour 7 again.
  void write_line_in_colour(const Text& text, int colour);
  // Makes `colour` the colour of what is written next.
  void set_colour(int colour);
  // True once a write to the console has failed.
  bool failed() const { return std::ferror(out_) != 0; }

 private:
  std::FILE* out_;
  bool use_colour_;
};

}  // namespace pellmor
