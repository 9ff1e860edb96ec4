// pelm's command line: template file, address list file, then -KS, -PV, -CR, -HO, -DI,
// -FN<name>, -FA<address> and subject words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ftn/text.h"
#include "generator/result_codes.h"
#include "generator/settings.h"

namespace pellmor {

// The words that the program itself answers, wherever they stand on the command line; they
// are taken out before the file names and options are read.
struct ProgramWords {
  bool help = false;                     // -h, -? or --help: the usage screen
  bool version = false;                  // --version
  std::string config;                    // --config=FILE: FILE; empty when not given
  bool dry_run = false;                  // --dry-run: check everything, write nothing
  std::optional<std::string> from_line;  // --from-line=N: N as given
  std::string rest_file;                 // --rest=FILE: FILE; empty when not given
  std::vector<Text> rest;                // every other word, in order
};

// Sorts the command line (without the program's name) into ProgramWords. Of -h/--help and
// --version the first one given counts; of several --config or
// --from-line words the last.
ProgramWords take_program_words(const std::vector<Text>& args);

// The line number of --from-line=N: N in decimal digits, 1 or more; nothing for any other
// text (a mistyped start must not send the list again from its first line).
std::optional<std::size_t> from_line_number(std::string_view text);

// Takes the arguments (without the program's name) into `settings`, over what pelm.cfg
// gave. Returns 0, options_result::too_few_arguments (settings untouched) when there are
// fewer than two, or options_result::bad_from_address with the error line as the cause
// when a -FA address is not one an address list may hold (the parts it leaves out are
// those of pelm.cfg's FROMADDRESS). Option letters are matched in any case; unknown
// options are ignored; in names and subjects every "_" stands for a blank; several subject
// words are joined with one blank; of -FN and -FA a later word replaces an earlier one.
StepResult read_options(Settings& settings, const std::vector<Text>& args);

}  // namespace pellmor
