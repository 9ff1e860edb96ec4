/*
 * Checks the 255-byte cut on building and appending, the keeping of raw bytes, and slices that
 * reach past the end.
 */
#include "ftn/text.h"

#include <gtest/gtest.h>

#include <string>

namespace pellmor {
namespace {

TEST(TextTest, EveryWayOfBuildingCutsAt255Bytes) {
  const std::string long_bytes(300, 'x');
  EXPECT_EQ(Text(long_bytes).size(), 255u);
  Text grown(std::string(250, 'a'));
  grown += std::string(10, 'b');
  EXPECT_EQ(grown.size(), 255u);
  // Only five of the ten new bytes fit after the first 250.
  EXPECT_EQ(grown.view().substr(250), "bbbbb");
  EXPECT_EQ((Text(std::string(255, 'a')) + 'z').size(), 255u);
}

TEST(TextTest, BytesAreKeptAsTheyAre) {
  // The explicit length 7 keeps the 0 byte and the x after it.
  const Text text(std::string("\x82\xEB\xE8\xA5\xAB\0x", 7));
  EXPECT_EQ(text.size(), 7u);
  EXPECT_EQ(text.at(0), 0x82);
  EXPECT_EQ(text.at(5), 0);
}

TEST(TextTest, SubAndFirst) {
  const Text text("abcdef");
  EXPECT_EQ(text.first(3), "abc");
  EXPECT_EQ(text.first(10), "abcdef");
  EXPECT_EQ(text.sub(4), "ef");
  EXPECT_EQ(text.sub(2, 2), "cd");
  EXPECT_EQ(text.sub(9), "");
}

}  // namespace
}  // namespace pellmor
