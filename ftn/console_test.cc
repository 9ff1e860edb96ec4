/*
 * Runs Console on memory streams and compares the exact bytes, escape sequences included. Such a
 * stream updates its buffer and size when it is flushed or closed, which lets the tests see when a
 * line leaves the buffer as well as what it holds. The last test uses no Console: it sets
 * environment variables and asks whether colours are wanted.
 */
#include "ftn/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pellmor {
namespace {

// Runs `write` against a console on a memory stream and returns what it wrote.
template <typename Write>
std::string captured(bool use_colour, Write write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  Console console(out, use_colour);
  write(console);
  // Closing comes before reading: it brings buffer and size up to date. The buffer outlives the
  // stream and has to be freed here.
  std::fclose(out);
  std::string bytes(buffer, size);
  std::free(buffer);
  return bytes;
}

TEST(ConsoleTest, PlainOutputIsTextAndLineEndOnly) {
  EXPECT_EQ(captured(false,
                     [](Console& c) {
                       c.write_line_in_colour("Error", 12);
                       // The byte 82 must come out as it went in; the console converts nothing.
                       c.write_line("plain \x82");
                     }),
            "Error\nplain \x82\n");
}

TEST(ConsoleTest, ColoursMapToAnsiAndColourSevenIsTheDefault) {
  EXPECT_EQ(captured(true, [](Console& c) { c.write_line_in_colour("Error", 12); }),
            "\x1b[91mError\x1b[0m\n");
  // Unlike write_error_line, this method does not leave out colour 7, so an empty line carries the
  // sequence twice: once as its colour, once as the way back.
  EXPECT_EQ(captured(true, [](Console& c) { c.write_line_in_colour("", 7); }), "\x1b[0m\x1b[0m\n");
  const char* expected[16] = {"30", "34", "32", "36", "31", "35", "33", "0",
                              "90", "94", "92", "96", "91", "95", "93", "97"};
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(ansi_colour(colour), std::string("\x1b[") + expected[colour] + "m") << colour;
  }
}

TEST(ConsoleTest, BufferedLinesLeaveBeforeAnErrorLineAndAtTheFlush) {
  char* out_buffer = nullptr;
  std::size_t out_size = 0;
  char* err_buffer = nullptr;
  std::size_t err_size = 0;
  std::FILE* out = open_memstream(&out_buffer, &out_size);
  std::FILE* err = open_memstream(&err_buffer, &err_size);
  Console console(out, false, err, false);
  console.write_line("pushed out at once");
  EXPECT_EQ(out_size, 19u);  // a memory stream shows its size only once flushed
  console.set_buffered(true);
  console.write_line("progress one");
  console.write_line_in_colour("progress two", 11);
  // Still 19, the 18 characters of the first line and its newline: both progress lines are waiting
  // in the stream.
  EXPECT_EQ(out_size, 19u);
  console.write_error_line("Error");
  EXPECT_EQ(std::string(out_buffer, out_size), "pushed out at once\nprogress one\nprogress two\n");
  console.write_line("last");
  console.flush();
  // The two progress lines have 13 bytes each with their newlines, and "last" has 5.
  EXPECT_EQ(out_size, 19u + 26u + 5u);
  std::fclose(out);
  std::fclose(err);
  std::free(out_buffer);
  std::free(err_buffer);
}

TEST(ConsoleTest, ErrorLinesGoToTheirStreamAfterWhatWasPendingOnOutput) {
  char* out_buffer = nullptr;
  std::size_t out_size = 0;
  char* err_buffer = nullptr;
  std::size_t err_size = 0;
  std::FILE* out = open_memstream(&out_buffer, &out_size);
  std::FILE* err = open_memstream(&err_buffer, &err_size);
  // Output without colours and errors with them, to show that each stream follows its own flag.
  Console console(out, false, err, true);
  std::fputs("pending progress\n", out);  // buffered, not flushed
  console.write_error_line("Error one");
  // A memory stream shows its size only once flushed: the error line flushed it.
  EXPECT_EQ(out_size, std::string("pending progress\n").size());
  console.write_error_line("Parameter X must be defined", kNormalColour);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(std::string(out_buffer, out_size), "pending progress\n");
  // Colour 7 sets no colour at all.
  EXPECT_EQ(std::string(err_buffer, err_size),
            "\x1b[91mError one\x1b[0m\nParameter X must be defined\n");
  std::free(out_buffer);
  std::free(err_buffer);
}

TEST(ConsoleTest, EnvironmentDecidesColours) {
  // Under test, standard output is not a terminal.
  unsetenv("NO_COLOR");
  unsetenv("FORCE_COLOR");
  // With both variables unset the terminal alone decides. The answer is kept and not assumed, so
  // the check with FORCE_COLOR at "0" holds on a terminal too.
  const bool on_terminal = colour_wanted_for_stdout();
  setenv("FORCE_COLOR", "1", 1);
  EXPECT_TRUE(colour_wanted_for_stdout());
  setenv("FORCE_COLOR", "0", 1);
  EXPECT_EQ(colour_wanted_for_stdout(), on_terminal);
  setenv("FORCE_COLOR", "1", 1);
  setenv("NO_COLOR", "1", 1);
  // NO_COLOR is looked at first and wins when both are set.
  EXPECT_FALSE(colour_wanted_for_stdout());
  setenv("NO_COLOR", "", 1);
  // An empty NO_COLOR counts as unset, so FORCE_COLOR, still "1", decides.
  EXPECT_TRUE(colour_wanted_for_stdout());
  // The environment belongs to the whole process, so both are removed before other tests run.
  unsetenv("NO_COLOR");
  unsetenv("FORCE_COLOR");
}

}  // namespace
}  // namespace pellmor
