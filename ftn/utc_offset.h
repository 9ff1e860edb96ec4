// Local time against UTC: the offset for the TZUTC line of a message, and the Unix time
// that starts the MSGID serials.
#pragma once

#include <cstdint>
#include <optional>

#include "ftn/clock.h"
#include "ftn/text.h"

namespace pellmor {

// Minutes east of UTC at this local date and time, by the time zone rules in force (TZ);
// nothing when the system cannot place the time. In the hour that a change back from
// summer time repeats, one of the two offsets.
std::optional<int> utc_offset_minutes(const LocalTime& local);

// Seconds since 1970-01-01 00:00 UTC at this local date and time; nothing when the system
// cannot place the time.
std::optional<std::int64_t> unix_time(const LocalTime& local);

// The offset as TZUTC writes it: hours and minutes, four digits, with '-' in front west
// of Greenwich and no sign east of it ("0300", "-0500", "0000", "0530").
Text tzutc_text(int minutes_east);

}  // namespace pellmor
