// pelm.cfg: the netmail directory, Kill/Sent choice, sender's name and address and the
// origin text, each on a line of its own as KEY VALUE.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ftn/console.h"
#include "ftn/text_file.h"
#include "generator/settings.h"

namespace pellmor {

class FileSystem;

inline constexpr std::string_view kConfigFileName = "pelm.cfg";

// Opens the configuration file at its first byte; null when it cannot be opened.
using ConfigOpener = std::function<std::unique_ptr<ByteSource>()>;

// Reads the five keys into `settings` (and empties `subject`, clears `from_address`).
// Each key is taken from the first line that names it, in any letter case; words are
// separated by blanks alone. Returns 0, or a code of config_result. The first missing key
// is named on the console here, and the keys sought before it are already stored.
std::uint16_t read_config(Settings& settings, Console& console, const ConfigOpener& open_config);

// The name to open in the current directory: pelm.cfg when such a file exists, otherwise a
// file whose name is pelm.cfg in other letter case (PELM.CFG); the first in byte order when
// there are several. pelm.cfg when there is none, so the open fails as it should.
std::string find_config_file(FileSystem& fs);

// An opener that finds the configuration file through `fs` each time it is called.
ConfigOpener config_file_opener(FileSystem& fs);

}  // namespace pellmor
