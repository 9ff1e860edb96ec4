// pelm's command line: template file, address list file, then -KS, -FN<name>,
// -FA<address> and subject words.
#pragma once

#include <cstdint>
#include <vector>

#include "ftn/text.h"
#include "generator/settings.h"

namespace pellmor {

// Takes the arguments (without the program's name) into `settings`, over what pelm.cfg
// gave. Returns 0, or options_result::too_few_arguments (settings untouched) when there are
// fewer than two. Option letters are matched in any case; unknown options are ignored; in
// names and subjects every "_" stands for a blank; a later word replaces an earlier one.
std::uint16_t read_options(Settings& settings, const std::vector<Text>& args);

}  // namespace pellmor
