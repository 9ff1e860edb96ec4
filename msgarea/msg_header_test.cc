/*
 * Checks the conversion between month numbers 1 to 12 and English three-letter names in both
 * directions, and what each gives for other input.
 */
#include "msgarea/msg_header.h"

#include <gtest/gtest.h>

namespace pellmor {
namespace {

TEST(MsgHeaderTest, MonthNamesBothWays) {
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(month_abbrev(month), names[month - 1]);
    EXPECT_EQ(month_number(names[month - 1]), month);
  }
  for (int month : {0, 13, 255, -1}) EXPECT_EQ(month_abbrev(month), "???");
  // Letter case is ignored, but length counts: "Ma" and "March" both give 0.
  EXPECT_EQ(month_number("mar"), 3);
  EXPECT_EQ(month_number("MAR"), 3);
  EXPECT_EQ(month_number("Xyz"), 0);
  EXPECT_EQ(month_number("Ma"), 0);
  EXPECT_EQ(month_number("March"), 0);
}

}  // namespace
}  // namespace pellmor
