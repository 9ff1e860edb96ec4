// pelm: writes one netmail message for every line of an address list.
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "files/posix_file_system.h"
#include "ftn/console.h"
#include "generator/driver.h"
#include "generator/result_codes.h"

int main(int argc, char** argv) {
  using namespace pellmor;
  try {
    const std::vector<Text> args(argv + 1, argv + argc);
    PosixFileSystem fs;
    Console console(stdout, colour_wanted_for_stdout());
    // Temporary: the generation run is not linked in yet, so a run ends after the options.
    const GenerateStep generate = [](const Settings&) { return kStepOk; };
    return run_pelm(args, console, config_file_opener(fs), generate);
  } catch (const std::bad_alloc&) {
    std::fputs("Fatal: out of memory\n", stderr);
    return 3;
  }
}
