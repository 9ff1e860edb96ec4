#include "ftn/utc_offset.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pellmor {

namespace {

// The local time placed by the time zone rules in force; false when it cannot be.
bool place(const LocalTime& local, std::tm& parts, std::time_t& seconds) {
  parts = std::tm{};
  parts.tm_year = local.year - 1900;
  parts.tm_mon = local.month - 1;
  parts.tm_mday = local.day;
  parts.tm_hour = local.hour;
  parts.tm_min = local.minute;
  parts.tm_sec = local.second;
  parts.tm_isdst = -1;  // summer time or not: the rules decide
  seconds = std::mktime(&parts);
  return seconds != static_cast<std::time_t>(-1);
}

}  // namespace

std::optional<int> utc_offset_minutes(const LocalTime& local) {
  std::tm parts;
  std::time_t seconds;
  if (!place(local, parts, seconds)) return std::nullopt;
  return static_cast<int>(parts.tm_gmtoff / 60);
}

std::optional<std::int64_t> unix_time(const LocalTime& local) {
  std::tm parts;
  std::time_t seconds;
  if (!place(local, parts, seconds)) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

Text tzutc_text(int minutes_east) {
  const int minutes = std::abs(minutes_east);
  char text[16];
  std::snprintf(text, sizeof text, "%s%02d%02d", minutes_east < 0 ? "-" : "", minutes / 60 % 100,
                minutes % 60);
  return Text(text);
}

}  // namespace pellmor
