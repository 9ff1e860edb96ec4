/*
 * Splits seconds since the epoch into local date and time fields; SystemClock::now passes in the
 * current ones.
 */
#include "ftn/clock.h"

#include <ctime>

namespace pellmor {

LocalTime SystemClock::now() const { return local_time_at(std::time(nullptr)); }

LocalTime local_time_at(std::time_t seconds) {
  std::tm parts{};
  localtime_r(&seconds, &parts);
  // tm counts years from 1900 and months from 0: 105 and 2 become March 2005.
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace pellmor
