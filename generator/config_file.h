// pelm.cfg: the netmail directory, Kill/Sent choice, sender's name and address and the
// origin text, each on a line of its own as KEY VALUE.
#pragma once

#include <cstdint>
#include <string_view>

#include "ftn/console.h"
#include "ftn/text_file.h"
#include "generator/settings.h"

namespace pellmor {

inline constexpr std::string_view kConfigFileName = "pelm.cfg";

// Reads the five required keys from `source` into `settings`, and the optional ones that
// are there (MSGID, SEQFILE, TZUTC, CHARSET, TEMPLATE_CHARSET, HIGHWATER); empties
// `subject` and clears `from_address`. Each key is taken from the first line that names it, in any
// letter case; a key and its value are separated by blanks or tabs. Returns 0, or key_missing,
// value_refused or read_failed of config_result. The first missing key, or a FROMADDRESS that is
// not a whole address zone:net/node[.point], is told here in an error line, and the keys
// sought before it are already stored.
std::uint16_t read_config(Settings& settings, Console& console, ByteSource& source);

}  // namespace pellmor
