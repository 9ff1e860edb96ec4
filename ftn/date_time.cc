/*
 * Packs date and time fields into one 32-bit number and turns such a number into fields or text.
 * The date word holds the years since 1980 in seven bits, the month in four and the day in five;
 * the time word holds the hour in five, the minute in six and half the seconds in five. Both texts
 * are made from unpacked fields, so they show what the bits hold.
 */
#include "ftn/date_time.h"

#include <string_view>

namespace pellmor {

namespace {

// Three numbers (none negative) as two digits each, with a leading zero, a larger number
// keeping its last two digits, and `separator` between them: "03-07-24", "14:05:09".
Text three_pairs(int first, int second, int third, char separator) {
  char text[8];
  const int values[3] = {first, second, third};
  for (int i = 0; i < 3; ++i) {
    const int value = values[i] % 100;
    text[3 * i] = static_cast<char>('0' + value / 10);
    text[3 * i + 1] = static_cast<char>('0' + value % 10);
    if (i < 2) text[3 * i + 2] = separator;
  }
  // The array has no closing zero, so the length is passed along.
  return Text(std::string_view(text, sizeof text));
}

}  // namespace

PackedDateTime pack_date_time(const DateTimeParts& parts) {
  // 9 March 2005 gives 25 * 512 + 3 * 32 + 9 = 12905, or 0x3269.
  const std::uint32_t date = (static_cast<std::uint32_t>(parts.year - 1980) << 9) +
                             (static_cast<std::uint32_t>(parts.month) << 5) +
                             static_cast<std::uint32_t>(parts.day);
  const std::uint32_t time = (static_cast<std::uint32_t>(parts.hour) << 11) +
                             (static_cast<std::uint32_t>(parts.minute) << 5) +
                             static_cast<std::uint32_t>(parts.second / 2);
  // The shift drops what lies above 16 bits of the date, so 2108 comes back as 1980.
  return (date << 16) + time;
}

DateTimeParts unpack_date_time(PackedDateTime packed) {
  const std::uint32_t date = packed >> 16;
  const std::uint32_t time = packed & 0xFFFFu;
  // The topmost field of each word needs no mask, as nothing stands above it.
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
  return three_pairs(parts.month, parts.day, parts.year, '-');
}

Text time_text(PackedDateTime packed) {
  const DateTimeParts parts = unpack_date_time(packed);
  return three_pairs(parts.hour, parts.minute, parts.second, ':');
}

}  // namespace pellmor
