// Console lines in the 16 PC text colours, shown as ANSI colours on a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "ftn/text.h"

namespace pellmor {

// The normal colour, set again after every coloured line.
inline constexpr int kNormalColour = 7;
// The colour of error lines (light red).
inline constexpr int kErrorLineColour = 12;

// Whether standard output should carry colours: only on a terminal and when NO_COLOR is
// unset or empty; FORCE_COLOR (non-empty, not "0") turns them on for any output.
bool colour_wanted_for_stdout();
// The same rule for any stream (standard error, say): colours only on a terminal.
bool colour_wanted_for(std::FILE* stream);
// True when the stream goes to a terminal.
bool is_terminal(std::FILE* stream);

// The ANSI select-graphic-rendition sequence for a PC colour (0 to 15); colour 7 is the
// terminal's default.
std::string_view ansi_colour(int colour);

// Lines go to `out`; error lines go to `err` (to `out` when no error stream is given), each
// stream with colours or without.
class Console {
 public:
  Console(std::FILE* out, bool use_colour)
      : out_(out), err_(out), use_colour_(use_colour), err_colour_(use_colour) {}
  Console(std::FILE* out, bool use_colour, std::FILE* err, bool err_colour)
      : out_(out), err_(err), use_colour_(use_colour), err_colour_(err_colour) {}

  // The text (of any length) and a line end in the colour in force.
  void write_line(std::string_view text);
  void write_line(const Text& text) { write_line(text.view()); }
  void write_line(const std::string& text) { write_line(std::string_view(text)); }
  void write_line(const char* text) { write_line(std::string_view(text)); }
  // The text and a line end in `colour`, then colour 7 again.
  void write_line_in_colour(const Text& text, int colour);
  // An error line (of any length) on the error stream, in `colour`, then colour 7 again; in colour
  // 7 no colour is set at all. What was written to `out` is flushed first, so that on a terminal
  // the lines stand in the order they were written.
  void write_error_line(std::string_view text, int colour = kErrorLineColour);
  // Makes `colour` the colour of what is written next.
  void set_colour(int colour);
  // With `on`, lines to `out` are not pushed out one by one but as the stream's buffer
  // fills, before every error line and at flush(): for output that nobody watches line by
  // line (a file, a pipe), where a system call per line would cost more than the work.
  void set_buffered(bool on) { buffered_ = on; }
  // Pushes out everything written so far.
  void flush();
  // True once a write to the console has failed.
  bool failed() const { return std::ferror(out_) != 0 || std::ferror(err_) != 0; }

 private:
  std::FILE* out_;
  std::FILE* err_;
  bool use_colour_;
  bool err_colour_;
  bool buffered_ = false;
};

}  // namespace pellmor
