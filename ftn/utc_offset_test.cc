/*
 * Checks the text form of an offset, then offsets and Unix times of local times under several
 * zones. The zone is state of the whole process, so those tests share a fixture that saves TZ
 * before each one and restores it afterwards.
 */
#include "ftn/utc_offset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace pellmor {
namespace {

// Sets TZ for one test and puts the old value back afterwards.
class ZoneTest : public ::testing::Test {
 protected:
  // Copied into a string because a later setenv may invalidate the pointer; left empty when TZ was
  // unset, so that TearDown removes it again.
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // tzset makes the C library take up the changed variable.
  static void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(TzutcTextTest, SignOnlyWestOfGreenwich) {
  const struct {
    int minutes;
    const char* text;
  } cases[] = {{180, "0300"},   {-300, "-0500"}, {0, "0000"},     {330, "0530"},
               {-210, "-0330"}, {840, "1400"},   {-720, "-1200"}, {45, "0045"}};
  for (const auto& c : cases) EXPECT_EQ(tzutc_text(c.minutes), c.text) << c.minutes;
}

// POSIX zone strings, so that the test needs no time zone database.
TEST_F(ZoneTest, OffsetFollowsTzAndSummerTimeAtTheGivenTime) {
  // POSIX strings count hours west of Greenwich as positive, so "MSK-3" is 180 minutes east. With
  // summer time from March to November, the same EST5EDT string gives -300 in January and -240 in
  // July.
  const struct {
    const char* zone;
    LocalTime local;
    int minutes;
  } cases[] = {
      {"UTC0", {2024, 7, 1, 12, 0, 0}, 0},
      {"MSK-3", {2024, 1, 15, 9, 30, 0}, 180},
      {"EST5EDT,M3.2.0,M11.1.0", {2024, 1, 15, 12, 0, 0}, -300},
      {"EST5EDT,M3.2.0,M11.1.0", {2024, 7, 15, 12, 0, 0}, -240},
      {"IST-5:30", {2024, 7, 15, 12, 0, 0}, 330},
      {"NST3:30NDT,M3.2.0,M11.1.0", {2024, 1, 15, 12, 0, 0}, -210},
  };
  for (const auto& c : cases) {
    use_zone(c.zone);
    EXPECT_EQ(utc_offset_minutes(c.local), std::optional<int>(c.minutes)) << c.zone;
  }
}

TEST_F(ZoneTest, UnixTimeOfALocalTime) {
  use_zone("MSK-3");
  // 09:30 at three hours east is 06:30 UTC.
  EXPECT_EQ(unix_time({2024, 1, 15, 9, 30, 0}), std::optional<std::int64_t>(1705300200));
  use_zone("UTC0");
  EXPECT_EQ(unix_time({1970, 1, 1, 0, 0, 0}), std::optional<std::int64_t>(0));
}

}  // namespace
}  // namespace pellmor
