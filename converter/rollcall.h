// rollcall's run: banner, usage screen, the two list files, one conversion pass
// and the closing line that tells which kind of list was converted.
#pragma once

#include <string>
#include <vector>

#include "ftn/console.h"

namespace pellmor {

class FileSystem;

// Exit statuses of rollcall.
namespace rollcall_exit {
inline constexpr int ok = 0;  // a finished run, the usage screen and the version
// A wrong command line; a list that cannot be opened or created; both names one file; an
// output that is a nodelist; an input that is no list (a byte 0) or names no node or point.
inline constexpr int refused = 1;
inline constexpr int io_error = 2;       // reading or writing a list failed
inline constexpr int out_of_memory = 3;  // memory could not be obtained
}  // namespace rollcall_exit

// The program's name and authorship, in white.
void show_rollcall_banner(Console& console);
// How to call rollcall, in light cyan.
void show_rollcall_usage(Console& console);

// Runs rollcall over `args` (the command line without the program's name: words that
// begin with "--" choose the entries, then the input list and the output list, used as
// typed; more words are ignored) and returns the exit status. Lines go to `console`,
// error lines to its error stream. When the list itself goes to standard output ("-"),
// banner and closing line go to `errors` instead, which writes to standard error.
int run_rollcall(const std::vector<std::string>& args, FileSystem& fs, Console& console,
                 Console& errors);

}  // namespace pellmor
