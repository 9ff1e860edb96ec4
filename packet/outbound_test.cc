/*
 * Compares whole names with ones written out by hand, for the own zone and others, nodes and
 * points, and each flavour. The outbound's own zone is 2 in both tests, so only other zones get a
 * suffix.
 */
#include "packet/outbound.h"

#include <gtest/gtest.h>

namespace pellmor {
namespace {

TEST(OutboundTest, NamesFilesAsBinkleyStyleMailersLookForThem) {
  // The trailing slash is given on purpose: it must not be doubled before a file name, nor come
  // before the zone's suffix.
  const Outbound outbound("/var/spool/ftn/outbound/", 2);
  struct Case {
    NetAddress to;
    Flavour flavour;
    std::string packet, flag;
  };
  // Net 4000 is 0fa0 and node 7698 is 1e12, while zone 1337 is 539 in hex. Small numbers show the
  // padding with zeros, and 65535 fills its four digits.
  const Case cases[] = {
      {{2, 4000, 7698, 0},
       Flavour::normal,
       "/var/spool/ftn/outbound/0fa01e12.out",
       "/var/spool/ftn/outbound/0fa01e12.bsy"},
      {{2, 5020, 1, 0},
       Flavour::crash,
       "/var/spool/ftn/outbound/139c0001.cut",
       "/var/spool/ftn/outbound/139c0001.bsy"},
      {{1, 100, 200, 0},
       Flavour::direct,
       "/var/spool/ftn/outbound.001/006400c8.dut",
       "/var/spool/ftn/outbound.001/006400c8.bsy"},
      {{1337, 65535, 65535, 0},
       Flavour::hold,
       "/var/spool/ftn/outbound.539/ffffffff.hut",
       "/var/spool/ftn/outbound.539/ffffffff.bsy"},
      {{2, 5020, 1, 7},
       Flavour::normal,
       "/var/spool/ftn/outbound/139c0001.pnt/00000007.out",
       "/var/spool/ftn/outbound/139c0001.pnt/00000007.bsy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outbound.packet_name(c.to, c.flavour), c.packet) << address_text(c.to).str();
    EXPECT_EQ(outbound.busy_flag_name(c.to), c.flag) << address_text(c.to).str();
  }
  // A point in another zone needs both rules at once: suffix 003 for the zone, then 633 as 0279,
  // 267 as 010b and point 1000 as 000003e8.
  EXPECT_EQ(outbound.packet_name({3, 633, 267, 1000}, Flavour::crash),
            "/var/spool/ftn/outbound.003/0279010b.pnt/000003e8.cut");
  EXPECT_EQ(outbound.directory_of({2, 5020, 1, 7}), "/var/spool/ftn/outbound/139c0001.pnt/");
}

TEST(OutboundTest, ARelativeOutboundStaysRelative) {
  const Outbound outbound("out", 2);
  EXPECT_EQ(outbound.packet_name({2, 5020, 1, 0}, Flavour::normal), "out/139c0001.out");
  EXPECT_EQ(outbound.zone_directory(21), "out.015");
}

}  // namespace
}  // namespace pellmor
