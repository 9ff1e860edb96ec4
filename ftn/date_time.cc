#include "ftn/date_time.h"

#include <cstdio>

namespace pellmor {

namespace {

// Two digits with a leading zero; larger numbers keep their last two digits.
Text two_digits(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", value % 100);
  return Text(digits);
}

}  // namespace

PackedDateTime pack_date_time(const DateTimeParts& parts) {
  const std::uint32_t date = (static_cast<std::uint32_t>(parts.year - 1980) << 9) +
                             (static_cast<std::uint32_t>(parts.month) << 5) +
                             static_cast<std::uint32_t>(parts.day);
  const std::uint32_t time = (static_cast<std::uint32_t>(parts.hour) << 11) +
                             (static_cast<std::uint32_t>(parts.minute) << 5) +
                             static_cast<std::uint32_t>(parts.second / 2);
  return (date << 16) + time;
}

DateTimeParts unpack_date_time(PackedDateTime packed) {
  const std::uint32_t date = packed >> 16;
  const std::uint32_t time = packed & 0xFFFFu;
  return DateTimeParts{static_cast<int>(date >> 9) + 1980, static_cast<int>((date >> 5) & 15),
                       static_cast<int>(date & 31),        static_cast<int>(time >> 11),
                       static_cast<int>((time >> 5) & 63), static_cast<int>(time & 31) * 2};
}

PackedDateTime now_packed(const Clock& clock) {
  const LocalTime now = clock.now();
  return pack_date_time(
      DateTimeParts{now.year, now.month, now.day, now.hour, now.minute, now.second & ~1});
}

Text date_text(PackedDateTime packed) {
  const DateTimeParts parts = unpack_date_time(packed);
  return two_digits(parts.month) + "-" + two_digits(parts.day) + "-" + two_digits(parts.year);
}

Text time_text(PackedDateTime packed) {
  const DateTimeParts parts = unpack_date_time(packed);
  return two_digits(parts.hour) + ":" + two_digits(parts.minute) + ":" + two_digits(parts.second);
}

}  // namespace pellmor
