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
inline constexpr int ok = 0;             // a finished run, and the usage screen
inline constexpr int refused = 1;        // a list could not be opened or created, or both are one
inline constexpr int io_error = 2;       // reading or writing a list failed
inline constexpr int out_of_memory = 3;  // memory could not be obtained
}  // namespace rollcall_exit

// The program's name and authorship, in white.
void show_rollcall_banner(Console& console);
// How to call rollcall, in light cyan.
void show_rollcall_usage(Console& console);

// Runs rollcall over `args` (the command line without the program's name: the input list
// and the output list, used as typed; more words are ignored) and returns the exit
// status. Console lines go to `console`; the fatal I/O report goes to `errors`.
int run_rollcall(const std::vector<std::string>& args, FileSystem& fs, Console& console,
                 Console& errors);

}  // namespace pellmor
