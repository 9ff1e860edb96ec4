#include "generator/packet_delivery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "files/posix_file_system.h"
#include "generator/generation_run.h"
#include "generator/result_codes.h"
#include "packet/packed_message.h"
#include "packet/stored_form.h"
#include "testing/console_capture.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::ConsoleCapture;
using test_support::TempDir;

namespace fs = std::filesystem;

// A node of the sender's net, a point, and a node of another zone.
const std::string kList =
    "Node_Seven 2:5020/7\r\n"
    "Point_Three 2:5020/7.3\r\n"
    "Far_Node 1:100/200\r\n";

class PacketDeliveryTest : public ::testing::Test {
 protected:
  PacketDeliveryTest() {
    fs::create_directory(dir_.file("netmail"));
    fs::create_directory(dir_.file("inbound"));
    fs::create_directory(dir_.file("outbound"));
    settings_.mail_file = dir_.file("mail.txt");
    settings_.addr_file = dir_.file("list.txt");
    settings_.netmail_path = dir_.file("netmail") + "/";
    settings_.from_name = "Node Keeper";
    settings_.from_address = {2, 5020, 1, 0};
    settings_.origin = "Example station";
    settings_.subject = "News";
    settings_.kill_sent = true;
    settings_.private_mail = true;
    settings_.tzutc = true;
    dir_.write("mail.txt", "Hello, @Name!\r\nBye\r\n");
    dir_.write("list.txt", kList);
  }

  StepResult run(FileSystem& fs) {
    return generate_messages(settings_, fs, clock_, out_.console());
  }
  StepResult run() { return run(posix_); }

  // The files of a directory, by name.
  std::set<std::string> files_in(const std::string& dir) const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_.file(dir))) {
      if (e.is_regular_file()) names.insert(fs::relative(e.path(), dir_.file(dir)).string());
    }
    return names;
  }

  static std::vector<PackedMessage> messages_of(const std::string& bytes) {
    PacketReader reader(bytes);
    std::vector<PackedMessage> messages;
    PackedMessage m;
    while (reader.next(m)) messages.push_back(m);
    EXPECT_FALSE(reader.damaged()) << reader.damage() << " at " << reader.damage_offset();
    return messages;
  }

  TempDir dir_;
  Settings settings_;
  PosixFileSystem posix_;
  FixedClock clock_{LocalTime{2026, 12, 17, 9, 30, 4}};
  ConsoleCapture out_{false};
};

// A tosser storing the packet's messages must get what the netmail directory holds: same
// names, subject, date, nets and nodes, text and control lines; only the attributes that do
// not travel (Local, Kill/Sent) are left to the tosser.
TEST_F(PacketDeliveryTest, PacketHoldsTheMessagesTheDirectoryWouldStore) {
  ASSERT_EQ(run().code, 0) << out_.errors();
  std::vector<std::string> stored;
  for (int n = 1; n <= 3; ++n) stored.push_back(dir_.read("netmail/" + std::to_string(n) + ".msg"));

  settings_.packets_dir = dir_.file("inbound") + "/";
  settings_.packet_to = NetAddress{2, 5020, 9, 0};
  settings_.packet_password = "Secret";
  ConsoleCapture packet_out(false);
  ASSERT_EQ(generate_messages(settings_, posix_, clock_, packet_out.console()).code, 0)
      << packet_out.errors();
  const std::set<std::string> packets = files_in("inbound");
  ASSERT_EQ(packets.size(), 1u);
  const std::string name = *packets.begin();
  EXPECT_EQ(name.size(), 12u);
  EXPECT_TRUE(name.ends_with(".pkt")) << name;
  const std::string bytes = dir_.read("inbound/" + name);

  PacketReader reader(bytes);
  ASSERT_TRUE(reader.header().has_value());
  EXPECT_EQ(reader.header()->orig, (NetAddress{2, 5020, 1, 0}));
  EXPECT_EQ(reader.header()->dest, (NetAddress{2, 5020, 9, 0}));
  EXPECT_EQ(reader.header()->password, "Secret");
  EXPECT_EQ(reader.header()->year, 2026);
  EXPECT_EQ(reader.header()->month, 12);
  EXPECT_EQ(reader.header()->day, 17);

  const std::vector<PackedMessage> messages = messages_of(bytes);
  ASSERT_EQ(messages.size(), 3u);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string as_stored = stored_form(messages[i]);
    // Names, subject and date text; then the nets and nodes.
    EXPECT_EQ(as_stored.substr(0, 164), stored[i].substr(0, 164));
    EXPECT_EQ(as_stored.substr(166, 8), stored[i].substr(166, 8));
    // The text from the first control line to the 0 byte.
    EXPECT_EQ(as_stored.substr(190), stored[i].substr(190));
    EXPECT_EQ(messages[i].attributes, 0x0001);  // Private travels; Local and Kill/Sent not
  }
  EXPECT_NE(messages[2].text.find("\x01INTL 1:100/200 2:5020/1\r"), std::string::npos);
  EXPECT_NE(messages[1].text.find("\x01TOPT 3\r"), std::string::npos);
  // A node of the sender's own zone gets its INTL line too.
  EXPECT_NE(messages[0].text.find("\x01INTL 2:5020/7 2:5020/1\r"), std::string::npos);
  EXPECT_EQ(packet_out.text(),
            "Generate message to Node Seven at address 2:5020/7\n"
            "Generate message to Point Three at address 2:5020/7.3\n"
            "Generate message to Far Node at address 1:100/200\n"
            "Packet " +
                dir_.file("inbound/" + name) +
                " made\n"
                "Written: 3 messages; packets made: 1, extended: 0; destinations skipped: 0; "
                "recipients not written: 0\n");
}

// Whole or nothing: a write that fails leaves no packet and no temporary file, and every
// recipient is in the rest of the list.
TEST_F(PacketDeliveryTest, FailedPacketLeavesNothingAndKeepsTheWholeList) {
  settings_.packets_dir = dir_.file("inbound") + "/";
  settings_.rest_file = dir_.file("rest.txt");
  FakeFileSystem fake(posix_);
  fake.fail(FsOp::write, 1, io_code::disk_full);
  const StepResult result = run(fake);
  EXPECT_EQ(result.code, generate_result::cannot_write_packet);
  EXPECT_TRUE(files_in("inbound").empty());
  EXPECT_EQ(dir_.read("rest.txt"),
            "Node_Seven 2:5020/7\nPoint_Three 2:5020/7.3\nFar_Node 1:100/200\n");
  EXPECT_FALSE(result.stopped.has_value());
}

TEST_F(PacketDeliveryTest, DirectDeliveryGivesEveryDestinationItsOwnPacket) {
  settings_.netmail_path = "";
  settings_.outbound_dir = dir_.file("outbound");
  settings_.direct = true;
  ASSERT_EQ(run().code, 0) << out_.errors();
  EXPECT_EQ(files_in("outbound"),
            (std::set<std::string>{"139c0007.dut", "139c0007.pnt/00000003.dut"}));
  EXPECT_EQ(files_in("outbound.001"), (std::set<std::string>{"006400c8.dut"}));
  // Headers addressed to the node or point the packet goes to; no flag is left.
  const std::map<std::string, NetAddress> to = {
      {"outbound/139c0007.dut", {2, 5020, 7, 0}},
      {"outbound/139c0007.pnt/00000003.dut", {2, 5020, 7, 3}},
      {"outbound.001/006400c8.dut", {1, 100, 200, 0}}};
  for (const auto& [name, address] : to) {
    const std::string bytes = dir_.read(name);
    PacketReader reader(bytes);
    ASSERT_TRUE(reader.header().has_value()) << name;
    EXPECT_EQ(reader.header()->dest, address) << name;
    EXPECT_EQ(messages_of(bytes).size(), 1u) << name;
  }
}

// Routed via the hub: one packet for it; a second run adds after the first run's messages.
TEST_F(PacketDeliveryTest, RoutedMessagesExtendTheHubsPacket) {
  settings_.outbound_dir = dir_.file("outbound");
  settings_.route_via = NetAddress{2, 5020, 9, 0};
  settings_.crash = true;
  ASSERT_EQ(run().code, 0) << out_.errors();
  const std::string first = dir_.read("outbound/139c0009.cut");
  ASSERT_EQ(messages_of(first).size(), 3u);
  ConsoleCapture again(false);
  ASSERT_EQ(generate_messages(settings_, posix_, clock_, again.console()).code, 0);
  EXPECT_EQ(files_in("outbound"), (std::set<std::string>{"139c0009.cut"}));
  const std::string both = dir_.read("outbound/139c0009.cut");
  EXPECT_EQ(both.substr(0, first.size() - 2), first.substr(0, first.size() - 2));
  EXPECT_EQ(messages_of(both).size(), 6u);
  EXPECT_NE(again.text().find("packets made: 0, extended: 1"), std::string::npos) << again.text();
}

// Held flags and damaged packets: the destination is tried until BSYWAIT has passed, then
// named and left for the rest of the list; a stale flag is removed and the node served.
TEST_F(PacketDeliveryTest, BusyAndDamagedDestinationsAreReportedAndLeftForLater) {
  settings_.outbound_dir = dir_.file("outbound");
  settings_.busy_wait = 1;
  settings_.rest_file = dir_.file("rest.txt");
  dir_.write("outbound/139c0007.bsy");
  fs::create_directories(dir_.file("outbound.001"));
  dir_.write("outbound.001/006400c8.out", "not a packet");
  fs::create_directories(dir_.file("outbound/139c0007.pnt"));
  dir_.write("outbound/139c0007.pnt/00000003.bsy");
  const std::string stale_flag = dir_.file("outbound/139c0007.pnt/00000003.bsy");
  const utimbuf long_ago{std::time(nullptr) - 13 * 3600, std::time(nullptr) - 13 * 3600};
  ASSERT_EQ(utime(stale_flag.c_str(), &long_ago), 0);

  const StepResult result = run();
  EXPECT_EQ(result.code, generate_result::destinations_skipped);
  EXPECT_EQ(dir_.read("outbound.001/006400c8.out"), "not a packet");
  EXPECT_TRUE(fs::exists(dir_.file("outbound/139c0007.bsy")));  // not ours to remove
  EXPECT_FALSE(fs::exists(stale_flag));
  EXPECT_EQ(messages_of(dir_.read("outbound/139c0007.pnt/00000003.out")).size(), 1u);
  EXPECT_EQ(dir_.read("rest.txt"), "Node_Seven 2:5020/7\nFar_Node 1:100/200\n");
  const std::string damaged = dir_.file("outbound.001/006400c8.out");
  EXPECT_NE(out_.errors().find(damaged + ": not a sound packet"), std::string::npos)
      << out_.errors();
  EXPECT_NE(out_.errors().find(dir_.file("outbound/139c0007.bsy") + ": busy; 2:5020/7 skipped"),
            std::string::npos)
      << out_.errors();
  EXPECT_NE(out_.text().find("Removed stale busy flag " + stale_flag), std::string::npos);
  EXPECT_NE(out_.text().find("Written: 1 message; packets made: 1, extended: 0; destinations "
                             "skipped: 2; recipients not written: 2"),
            std::string::npos)
      << out_.text();
}

// A dry run shows the settings, the sender, the subject and the first message as it will be
// packed, then the packet of every message; nothing is written.
TEST_F(PacketDeliveryTest, DryRunShowsTheFirstPackedMessageAndThePacketOfEveryMessage) {
  settings_.outbound_dir = dir_.file("outbound");
  settings_.config_path = "/etc/pellmor/pelm.cfg";
  settings_.tzutc = false;
  settings_.dry_run = true;
  ASSERT_EQ(run().code, 0) << out_.errors();
  EXPECT_TRUE(files_in("outbound").empty());
  EXPECT_FALSE(fs::exists(dir_.file("outbound.001")));
  const std::string text =
      "  ^AINTL 2:5020/7 2:5020/1\n"
      "  Hello, Node Seven!\n"
      "  Bye\n"
      "   \n"
      "  --- FTN Pellmor 1.0 for DOS\n"
      "   * Origin: Example station (2:5020/1)\n";
  EXPECT_EQ(out_.text(),
            "Settings: /etc/pellmor/pelm.cfg\n"
            "From: Node Keeper 2:5020/1\n"
            "Subject: News\n"
            "First message, to Node Seven at 2:5020/7:\n" +
                text + "Would add to " + dir_.file("outbound/139c0007.out") +
                ": Node Seven at 2:5020/7\n"
                "Would add to " +
                dir_.file("outbound/139c0007.pnt/00000003.out") +
                ": Point Three at 2:5020/7.3\n"
                "Would add to " +
                dir_.file("outbound.001/006400c8.out") + ": Far Node at 1:100/200\n");

  // The run packs exactly that text.
  settings_.dry_run = false;
  ASSERT_EQ(run().code, 0) << out_.errors();
  const std::vector<PackedMessage> packed = messages_of(dir_.read("outbound/139c0007.out"));
  ASSERT_EQ(packed.size(), 1u);
  std::string shown;
  for (std::size_t at = 0; at < packed[0].text.size();) {
    const std::size_t end = packed[0].text.find('\r', at);
    std::string line = packed[0].text.substr(at, end - at);
    if (line.starts_with("\x01")) line.replace(0, 1, "^A");
    shown += "  " + line + "\n";
    at = end + 1;
  }
  EXPECT_EQ(shown, text);
}

// The dry run makes and removes a file where the packets go, and fails there as the *.msg
// dry run fails in the netmail directory, naming the directory. An outbound that is not
// there yet (the run makes it) is tried in the directory above.
TEST_F(PacketDeliveryTest, DryRunFailsWhereNoPacketCanBeMade) {
  settings_.dry_run = true;
  struct Case {
    std::string packets_dir, outbound_dir, named;
  };
  const std::string inbound = dir_.file("inbound") + "/";
  const std::string outbound = dir_.file("outbound");
  const std::string missing = dir_.file("new-outbound");
  for (const Case& c :
       {Case{inbound, "", inbound}, Case{"", outbound, outbound}, Case{"", missing, missing}}) {
    SCOPED_TRACE(c.named);
    settings_.packets_dir = c.packets_dir;
    settings_.outbound_dir = c.outbound_dir;
    FakeFileSystem fake(posix_);
    fake.fail(FsOp::make_unique, 1, 1000 + 30);  // a read-only file system
    ConsoleCapture out(false);
    const StepResult result = generate_messages(settings_, fake, clock_, out.console());
    EXPECT_EQ(result.code, generate_result::cannot_write_packet);
    EXPECT_EQ(result.cause, c.named + ": Read-only file system");
    EXPECT_EQ(out.text(), "");

    ConsoleCapture sound(false);
    EXPECT_EQ(generate_messages(settings_, posix_, clock_, sound.console()).code, 0)
        << sound.errors();
  }
  EXPECT_TRUE(files_in("inbound").empty());
  EXPECT_TRUE(files_in("outbound").empty());
  EXPECT_FALSE(fs::exists(missing));
  for (const std::string& name : dir_.names()) EXPECT_FALSE(name.starts_with("~pelm-")) << name;
}

}  // namespace
}  // namespace pellmor
