// rollcall's run: banner, usage screen, the list files, one conversion pass for each input
// and the closing lines that tell which kind of list each input was.
#pragma once

#include <string>
#include <vector>

#include "ftn/console.h"

namespace pellmor {

class FileSystem;

// Exit statuses of rollcall.
namespace rollcall_exit {
inline constexpr int ok = 0;  // a finished run, the usage screen asked for and the version
// A wrong command line; a list that cannot be opened or created; both names one file; an
// output that is a nodelist; an input that is no list (a byte 0) or names no node or point.
inline constexpr int refused = 1;
// Reading or writing a list failed; or list names are missing (the usage screen), which a
// cron job must see as a failure.
inline constexpr int io_error = 2;
inline constexpr int usage = 2;
inline constexpr int out_of_memory = 3;  // memory could not be obtained
}  // namespace rollcall_exit

// The program's name and authorship, in white.
void show_rollcall_banner(Console& console);
// How to call rollcall, in light cyan.
void show_rollcall_usage(Console& console);

// Runs rollcall over `args` (the command line without the program's name: words that
// begin with "--" choose the entries, then one or more input lists and last the output
// list, used as typed) and returns the exit status. Lines go to `console`,
// error lines to its error stream. When the list itself goes to standard output ("-"),
// banner and closing line go to `errors` instead, which writes to standard error.
int run_rollcall(const std::vector<std::string>& args, FileSystem& fs, Console& console,
                 Console& errors);

}  // namespace pellmor
