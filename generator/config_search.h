// Where pelm finds pelm.cfg: the current directory first (in any letter case), then
// $PELM_CONFIG, then $XDG_CONFIG_HOME/pellmor/pelm.cfg (~/.config/pellmor/pelm.cfg when
// XDG_CONFIG_HOME is unset), then /etc/pellmor/pelm.cfg; --config=FILE names it outright.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ftn/text_file.h"

namespace pellmor {

class FileSystem;

// The value of an environment variable; empty when it is unset or empty.
using Environment = std::function<std::string(std::string_view name)>;
// The process's own environment.
Environment process_environment();

// The configuration file as the driver gets it.
struct ConfigFile {
  std::string path;                    // where it was found; empty when no place holds one
  std::unique_ptr<ByteSource> source;  // null when it could not be opened
  std::string failure;                 // the system's words for why it could not be opened
};

// Finds and opens the configuration file: `named` when not empty (the --config word),
// otherwise the first place of the search that holds one.
using ConfigOpener = std::function<ConfigFile(std::string_view named)>;

// The name in the current directory: pelm.cfg when such a file exists, otherwise a file
// whose name is pelm.cfg in other letter case (PELM.CFG), the first in byte order when
// there are several; empty when there is none. A directory of such a name does not count.
std::string find_in_current_directory(FileSystem& fs);

// The whole search; empty when no place holds a configuration file. A $PELM_CONFIG that is
// set is the answer whether or not a file is there, so that opening it tells what is wrong.
std::string find_config_file(FileSystem& fs, const Environment& env);

// An opener that searches through `fs` and `env` when it is called.
ConfigOpener config_file_opener(FileSystem& fs, Environment env);

}  // namespace pellmor
