// rollcall's command line: the list names, and the words beginning with "--" that
// choose the entries (taken out before the names are counted).
#pragma once

#include <string>
#include <vector>

#include "converter/selection.h"

namespace pellmor {

struct RollcallCommand {
  bool help = false;     // -h, -? or --help anywhere
  bool version = false;  // --version anywhere
  // The other words, in order: the input lists, then the output list.
  std::vector<std::string> names;
  Selection selection;
  std::vector<std::string> differences;  // --apply, in the order given
  bool strict = false;                   // a list whose check number does not match is refused
  bool update = false;  // a list made from differences or unpacked is kept beside the old
  // The first word that is no option of rollcall or has a bad value, told as a console
  // line; empty when every word was understood.
  std::string error;
};

RollcallCommand read_rollcall_command(const std::vector<std::string>& words);

}  // namespace pellmor
