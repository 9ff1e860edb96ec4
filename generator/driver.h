// pelm's start-up: banner, configuration, command line, generation, at most one closing
// line, and the exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ftn/console.h"
#include "ftn/text.h"
#include "generator/config_file.h"
#include "generator/config_search.h"
#include "generator/result_codes.h"
#include "generator/settings.h"

namespace pellmor {

// The generation run: writes the messages and returns 0 or a code of generate_result, with
// the cause of a failure.
using GenerateStep = std::function<StepResult(const Settings&)>;

// Exit statuses of pelm.
inline constexpr int kExitSuccess = 0;  // a finished run, and the usage screen asked for
inline constexpr int kExitFailure = 1;  // pelm.cfg or the generation run failed
// File names missing: the usage screen, with a status that a cron job sees as a failure.
inline constexpr int kExitUsage = 2;

// The program's name and authorship, in white.
void show_banner(Console& console);
// How to call pelm, in light cyan with a light green line, then the words every program
// answers and where pelm.cfg is looked for.
void show_usage(Console& console);
// "pelm (Pellmor) 1.0".
void show_version(Console& console);

// Runs pelm over `args` (the command line without the program's name) and returns the
// exit status. --version and the usage screen (-h, -?, --help, or fewer than two file
// names) come before pelm.cfg is read. Every failure is told in one error line with its
// cause (a missing key in the line that read_config writes, bad list lines in the run's
// own lines) and stops the run.
int run_pelm(const std::vector<Text>& args, Console& console, const ConfigOpener& open_config,
             const GenerateStep& generate);

}  // namespace pellmor
