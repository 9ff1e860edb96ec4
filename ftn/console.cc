/*
 * Writes lines to two stdio streams and adds ANSI colours where the flag of that stream allows
 * them. Whether colours are wanted is decided apart from Console, from the environment first and
 * the terminal last. Ordinary lines are flushed one by one unless buffering is on; an error line
 * flushes the output stream before it is written and its own stream after.
 */
#include "ftn/console.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace pellmor {

namespace {

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool colour_wanted_for(std::FILE* stream) {
  if (env_set("NO_COLOR")) return false;
  // env_set has to be asked first, as a string_view cannot be made from the null that getenv gives
  // for an unset variable.
  if (env_set("FORCE_COLOR") && std::string_view(std::getenv("FORCE_COLOR")) != "0") return true;
  return is_terminal(stream);
}

bool colour_wanted_for_stdout() { return colour_wanted_for(stdout); }

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

std::string_view ansi_colour(int colour) {
  // PC colour order: black, blue, green, cyan, red, magenta, brown, grey; then bright.
  static constexpr std::string_view kSequences[16] = {
      "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[31m", "\x1b[35m",
      "\x1b[33m", "\x1b[0m",  "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m",
      "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m"};
  // The mask keeps every number inside the table: 16 gives black again.
  return kSequences[colour & 15];
}

void Console::set_colour(int colour) {
  if (!use_colour_) return;
  const std::string_view sequence = ansi_colour(colour);
  std::fwrite(sequence.data(), 1, sequence.size(), out_);
}

void Console::write_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out_);
  if (!buffered_) std::fflush(out_);
}

void Console::write_line_in_colour(const Text& text, int colour) {
  set_colour(colour);
  std::fwrite(text.data(), 1, text.size(), out_);
  // Set back before the line end, so that the newline is already written in the normal colour.
  set_colour(kNormalColour);
  std::fputc('\n', out_);
  if (!buffered_) std::fflush(out_);
}

void Console::flush() {
  std::fflush(out_);
  if (err_ != out_) std::fflush(err_);
}

void Console::write_error_line(std::string_view text, int colour) {
  std::fflush(out_);
  const bool coloured = err_colour_ && colour != kNormalColour;
  std::string line;
  if (coloured) line += ansi_colour(colour);
  line += text;
  if (coloured) line += ansi_colour(kNormalColour);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), err_);
  std::fflush(err_);
}

}  // namespace pellmor
