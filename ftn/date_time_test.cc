/*
 * Checks packing, unpacking and both texts against words worked out beforehand, with a fixed clock
 * in place of the system's.
 */
#include "ftn/date_time.h"

#include <gtest/gtest.h>

namespace pellmor {
namespace {

// The year 2107 is the last that fits: 127 * 512 + 12 * 32 + 31 is 0xFF9F. Nine seconds are stored
// as 4 and read back as 08.
TEST(DateTimeTest, PackAndTexts) {
  const struct {
    LocalTime clock;
    std::uint16_t date_word;
    std::uint16_t time_word;
    const char* date;
    const char* time;
  } cases[] = {
      {{2005, 3, 9, 7, 5, 9}, 0x3269, 0x38A4, "03-09-05", "07:05:08"},
      {{1999, 12, 31, 23, 59, 59}, 0x279F, 0xBF7D, "12-31-99", "23:59:58"},
      {{1980, 1, 1, 0, 0, 0}, 0x0021, 0x0000, "01-01-80", "00:00:00"},
      {{2000, 1, 1, 12, 0, 0}, 0x2821, 0x6000, "01-01-00", "12:00:00"},
      {{2107, 12, 31, 0, 0, 0}, 0xFF9F, 0x0000, "12-31-07", "00:00:00"},
  };
  for (const auto& c : cases) {
    const PackedDateTime packed = now_packed(FixedClock(c.clock));
    EXPECT_EQ(packed >> 16, c.date_word) << c.date;
    EXPECT_EQ(packed & 0xFFFF, c.time_word) << c.time;
    EXPECT_EQ(date_text(packed), c.date);
    EXPECT_EQ(time_text(packed), c.time);
  }
}

TEST(DateTimeTest, PackingDoesNotMaskAndUnpackingDoes) {
  // Month 16 runs into the year bits when packed.
  const PackedDateTime packed = pack_date_time({2024, 16, 7, 14, 5, 0});
  // 16 << 5 is 512, exactly one step of the year field, so the date reads back as year 2025 and
  // month 0.
  EXPECT_EQ(packed >> 16, ((2024u - 1980) << 9) + (16u << 5) + 7);
  const DateTimeParts parts = unpack_date_time(packed);
  EXPECT_EQ(parts.year, 2025);
  EXPECT_EQ(parts.month, 0);
  EXPECT_EQ(parts.day, 7);
  EXPECT_EQ(unpack_date_time(0x586770A0), (DateTimeParts{2024, 3, 7, 14, 5, 0}));
}

}  // namespace
}  // namespace pellmor
