// Packed DOS date-time (date word high, time word low, seconds in steps of two)
// and its MM-DD-YY and HH:MM:SS texts.
#pragma once

#include <cstdint>

#include "ftn/clock.h"
#include "ftn/text.h"

namespace pellmor {

using PackedDateTime = std::uint32_t;

// The fields of a packed date-time: the same six numbers as a reading of the clock.
using DateTimeParts = LocalTime;

// Shifts each field into place and adds them without masking, as DOS does: a field
// out of its range runs into its neighbour.
PackedDateTime pack_date_time(const DateTimeParts& parts);
DateTimeParts unpack_date_time(PackedDateTime packed);

// The clock's local time, an odd second rounded down.
PackedDateTime now_packed(const Clock& clock);
// MM-DD-YY.
Text date_text(PackedDateTime packed);
// HH:MM:SS.
Text time_text(PackedDateTime packed);

}  // namespace pellmor
