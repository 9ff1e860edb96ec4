// The work of pelm: one netmail message per line of the address list, written into
// the netmail directory.
#pragma once

#include <cstdint>

#include "ftn/clock.h"
#include "ftn/console.h"
#include "generator/result_codes.h"
#include "generator/settings.h"

namespace pellmor {

class FileSystem;

// Fixed texts of every message.
inline constexpr std::string_view kNameMacro = "@Name";
inline constexpr std::string_view kTearline = "--- FTN Pellmor 1.0 for DOS";

// Writes a progress line and one message for every recipient of settings.addr_file (from
// the line settings.from_line on), with the text of settings.mail_file. The list (a file, a
// pipe, or "-" for standard input) is read whole and checked first, and the template
// checked for 0 bytes: a line that names no valid address or holds a 0 byte, or a list
// without recipients, stops the run before any message, with one error line per bad line
// (input_refused); so does a netmail directory with fewer free message numbers than
// recipients (too_few_numbers). A regular template is read again for every message; any
// other is read once. Stops at the first failure and returns 0 or a code of
// generate_result with the cause of the failure in words; messages committed before stay,
// and a run that had committed any says where it stopped (StepResult::stopped). With
// settings.dry_run nothing is written: the first message and the numbers are shown.
StepResult generate_messages(const Settings& settings, FileSystem& fs, const Clock& clock,
                             Console& console);

}  // namespace pellmor
