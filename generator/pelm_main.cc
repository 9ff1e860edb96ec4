// pelm: writes one netmail message for every line of an address list.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "files/posix_file_system.h"
#include "ftn/clock.h"
#include "ftn/console.h"
#include "generator/config_search.h"
#include "generator/driver.h"
#include "generator/generation_run.h"
#include "generator/result_codes.h"

int main(int argc, char** argv) {
  using namespace pellmor;
  // Past a file-size limit a write then fails with "File too large", which is reported
  // like any failed write, instead of the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const std::vector<Text> args(argv + 1, argv + argc);
    PosixFileSystem fs;
    // Banner, progress and usage on standard output; error lines on standard error.
    Console console(stdout, colour_wanted_for_stdout(), stderr, colour_wanted_for(stderr));
    // Progress lines into a file or a pipe go out in blocks, not one system call a line.
    console.set_buffered(!is_terminal(stdout));
    SystemClock clock;
    const GenerateStep generate = [&](const Settings& settings) {
      return generate_messages(settings, fs, clock, console);
    };
    const int status =
        run_pelm(args, console, config_file_opener(fs, process_environment()), generate);
    console.flush();
    return status;
  } catch (const std::bad_alloc&) {
    std::fputs("Fatal: out of memory\n", stderr);
    return 3;
  }
}
