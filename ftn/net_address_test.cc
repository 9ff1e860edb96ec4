/*
 * Pins down what parse_address makes of partial or malformed input and how both text forms print
 * an address. A table of inputs shares one set of defaults, a second test passes a record as the
 * defaults for its own new value, and a third covers printing.
 */
#include "ftn/net_address.h"

#include <gtest/gtest.h>

namespace pellmor {
namespace {

TEST(NetAddressTest, ParseFillsLeftOutPartsFromDefaults) {
  // No default is 0, so a result shows whether a part was filled in or became 0: "200" takes 2 and
  // 23 but expects point 0, while ".7" keeps 45.
  const NetAddress defaults{2, 23, 45, 6};
  const struct {
    const char* text;
    NetAddress expected;
  } cases[] = {
      {"1:100/200.3", {1, 100, 200, 3}},
      {"1:100/200", {1, 100, 200, 0}},
      {"1:100/200.3@othernet", {1, 100, 200, 3}},
      {"200", {2, 23, 200, 0}},
      {"100/200", {2, 100, 200, 0}},
      {"200.7", {2, 23, 200, 7}},
      {".7", {2, 23, 45, 7}},
      {"", {2, 23, 45, 0}},
      {"1:100/", {1, 100, 45, 0}},
      {"1:100/200.", {1, 100, 200, 0}},
      {"1:100/200.x", {1, 100, 200, 0}},
      {"1:/200", {1, 0, 200, 0}},
      {"1:100/abc", {1, 100, 0, 0}},
      {"1:100/200.1.2", {1, 100, 200, 0}},
      {"1 : 100 / 200", {1, 100, 200, 0}},
      {"1:100/-1", {1, 100, 65535, 0}},
      {"1:100/65536", {1, 100, 0, 0}},
      {"1:100/$C8", {1, 100, 200, 0}},
      {"002:023/045", {2, 23, 45, 0}},
      {":5/6", {0, 5, 6, 0}},
      {"1:100/2147483648", {1, 100, 0, 0}},
      {"  3:4/5.6  ", {3, 4, 5, 6}},
      {"1:100/200.3@x:y/z", {1, 100, 200, 3}},
  };
  // The input is streamed so that a failure names its row.
  for (const auto& c : cases) EXPECT_EQ(parse_address(c.text, defaults), c.expected) << c.text;
}

TEST(NetAddressTest, DefaultsMayBeTheResultsOwnRecord) {
  NetAddress address{2, 23, 45, 6};
  address = parse_address("7", address);
  EXPECT_EQ(address, (NetAddress{2, 23, 7, 0}));
}

TEST(NetAddressTest, TextForms) {
  EXPECT_EQ(address_text({2, 23, 45, 0}), "2:23/45");
  EXPECT_EQ(address_text_3d({2, 23, 45, 0}), "2:23/45");
  EXPECT_EQ(address_text({2, 23, 45, 6}), "2:23/45.6");
  EXPECT_EQ(address_text_3d({2, 23, 45, 6}), "2:23/45");
  EXPECT_EQ(address_text({0, 0, 0, 0}), "0:0/0");
  EXPECT_EQ(address_text({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
}

}  // namespace
}  // namespace pellmor
