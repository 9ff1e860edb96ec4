// msgdump: shows the messages of a message directory as text, for sysops and scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "ftn/charset.h"
#include "msgarea/display_charset.h"
#include "msgarea/msg_area.h"

namespace pellmor {

// Writes the open message of `area` as message `number`: the header lines, an empty line,
// the text wrapped at `width` and an empty line. With `all_lines`
// the control lines are shown as well, their leading byte 1 written as "^A". Names,
// subject and text are shown as `display` says; the text of a message in UTF-8 is
// wrapped at `width` characters, any other at `width` bytes. `width` must be at least 1.
void dump_message(MsgArea& area, std::int32_t number, std::uint16_t width, bool all_lines,
                  const DisplayText& display, std::ostream& out);

// The names of the attribute bits set in the open message, in the order Private, Crash,
// Received, Sent, FileAttached, KillSent, Local, Hold, FileRequest, ReturnReceiptRequest,
// IsReturnReceipt, AuditRequest, separated by blanks; "none" when no bit is set.
std::string attribute_names(MsgArea& area);

// The whole program: `args` are the words after the program name,
// [-w WIDTH] [-a] [-t NAME] [--raw] DIR [NUMBER...], or a packet file in place of DIR (its
// header, then its messages, counted from 1, as stored ones are shown). Messages go to `out`,
// errors to `err`. A message that names its charset is shown in `terminal`'s charset (nothing, or
// --raw: as stored).
// Returns the exit status: 0, 1 when the directory cannot be used or a message is
// missing, unreadable or shorter than its header, or the packet is damaged, 2 for a command line
// that cannot be understood or when writing to `out` failed ("Fatal I/O error: CAUSE" on `err`; the
// cause is the one a SinkStream kept).
int run_msgdump(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                std::ostream& err, const std::optional<Charset>& terminal = std::nullopt);

}  // namespace pellmor
