// Packets laid into a Binkley-style outbound here, sent by a real mailer: binkd at node A
// polls node B once over binkp on 127.0.0.1, the packets arrive in B's inbound, and
// CrashMail II at B tosses them into its netmail area, where every message is found once.
// Runs only where binkd and crashmail are installed (the Debian packages binkd, crashmail).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "files/posix_file_system.h"
#include "ftn/clock.h"
#include "msgarea/msg_dir_area.h"
#include "packet/busy_flag.h"
#include "packet/outbound.h"
#include "packet/packet_file.h"
#include "testing/binkd_pair.h"
#include "testing/crashmail_node.h"

namespace pellmor {
namespace {

using test_support::BinkdPair;
using test_support::read_file;
using test_support::run_program;

PackedMessage netmail(const NetAddress& from, const NetAddress& to, const std::string& to_name) {
  PackedMessage message;
  message.orig_node = from.node;
  message.orig_net = from.net;
  message.dest_node = to.node;
  message.dest_net = to.net;
  message.date_text = "17 Dec 26  11:30:05";
  message.to_name = to_name;
  message.from_name = "Node Keeper";
  message.subject = "News for " + to_name;
  message.text = "\x01INTL " + address_text_3d(to).str() + " " + address_text_3d(from).str() + "\r";
  if (to.point != 0) message.text += "\x01TOPT " + std::to_string(to.point) + "\r";
  message.text += "Hello " + to_name + "\r";
  return message;
}

TEST(BinkdSessionTest, PacketsInTheOutboundReachTheOtherNodeAndItsTosser) {
  if (!test_support::installed("binkd") || !test_support::installed("crashmail")) {
    GTEST_SKIP() << "binkd or crashmail is not installed (apt-get install binkd crashmail)";
  }
  test_support::TempDir work;
  ASSERT_TRUE(test_support::make_crashmail_node(work));
  BinkdPair pair(work);

  PosixFileSystem fs;
  const NetAddress from{2, 5020, 1234, 0};
  const Outbound outbound(pair.outbound_a(), 2);
  // Both recipients are at the same node and differ only in the point, 0 against 7, so a point
  // lost on the way would show in the address check at the end.
  const std::map<std::string, NetAddress> recipients = {{"Sysop", {2, 5020, 1, 0}},
                                                        {"Point Seven", {2, 5020, 1, 7}}};
  for (const auto& [name, to] : recipients) {
    std::filesystem::create_directories(outbound.directory_of(to));
    // Declared before the packet and so destroyed after it: the flag object outlives the writing
    // of the packet.
    BusyFlag flag(fs, outbound.busy_flag_name(to));
    std::uint16_t code = 0;
    ASSERT_EQ(flag.take(code), BusyFlag::Outcome::taken);
    PacketFile packet(fs, outbound.directory_of(to), 0);
    PacketHeader header;
    header.orig = from;
    header.dest = to;
    header.password = BinkdPair::kPassword;
    ASSERT_EQ(packet.begin(header), 0);
    ASSERT_EQ(packet.add(netmail(from, to, name)), 0);
    // The packet gets its outbound name only after its message is added, while the flag taken
    // above is still in scope.
    ASSERT_EQ(packet.finish_as(outbound.packet_name(to, Flavour::normal), false), 0);
  }

  ASSERT_TRUE(pair.start_server()) << pair.logs();
  // The server must be listening by now, as node A polls once and nothing here tries again.
  ASSERT_EQ(pair.poll(), 0) << pair.logs();
  pair.stop_server();
  for (const auto& [name, to] : recipients) {
    EXPECT_FALSE(std::filesystem::exists(outbound.packet_name(to, Flavour::normal))) << name;
  }
  int arrived = 0;
  for (const auto& entry : std::filesystem::directory_iterator(pair.inbound_b())) {
    // The comparison adds 1 for a packet and 0 for any other file in the inbound.
    arrived += entry.path().extension() == ".pkt";
  }
  EXPECT_EQ(arrived, 2) << pair.logs();

  const std::string log = work.file("crashmail-output.log");
  // The arrived packets are counted before this step, because the tosser takes its input from the
  // same directory.
  ASSERT_EQ(run_program({"crashmail", "SETTINGS", work.file("crashmail.prefs"), "TOSSDIR",
                         pair.inbound_b(), "NOSECURITY"},
                        log),
            0)
      << read_file(log);
  const SystemClock clock;
  auto area = MsgDirArea::create(fs, clock);
  area->set_area_path(work.file("netmail"));
  ASSERT_EQ(area->open_area(), 0);
  // Counts by recipient, so that the comparison after the loop catches a message tossed twice as
  // well as one that is missing.
  std::map<std::string, int> seen;
  for (area->seek_number(1); area->seek_found(); area->seek_next()) {
    area->open_message();
    const std::string name = area->get_to_name().str();
    ++seen[name];
    // Stops the test on an unknown name, for which recipients.at below would throw.
    ASSERT_TRUE(recipients.count(name)) << name;
    EXPECT_EQ(area->get_dest_address(), recipients.at(name)) << name;
    EXPECT_EQ(area->get_orig_address(), from) << name;
  }
  EXPECT_EQ(seen, (std::map<std::string, int>{{"Point Seven", 1}, {"Sysop", 1}})) << read_file(log);
}

}  // namespace
}  // namespace pellmor
