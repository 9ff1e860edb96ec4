// rollcall: turns a nodelist or pointlist into the address list that pelm reads.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "converter/rollcall.h"
#include "files/posix_file_system.h"
#include "ftn/console.h"

int main(int argc, char** argv) {
  using namespace pellmor;
  // Past a file-size limit a write then fails with "File too large", which is reported
  // like any failed write, instead of the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    PosixFileSystem fs;
    const bool err_colour = colour_wanted_for(stderr);
    Console console(stdout, colour_wanted_for_stdout(), stderr, err_colour);
    Console errors(stderr, err_colour);
    return run_rollcall(args, fs, console, errors);
  } catch (const std::bad_alloc&) {
    std::fputs("Fatal: out of memory\n", stderr);
    return rollcall_exit::out_of_memory;
  }
}
