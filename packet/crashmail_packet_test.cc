// Packets written here, tossed by a real tosser: CrashMail II imports every message of a
// packet into its *.MSG netmail area, and the area reads each one back field for field.
// Runs only where crashmail is installed (the Debian package crashmail).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/posix_file_system.h"
#include "ftn/clock.h"
#include "ftn/net_address.h"
#include "msgarea/msg_dir_area.h"
#include "packet/packed_message.h"
#include "packet/packet_header.h"
#include "testing/crashmail_node.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::installed;
using test_support::read_file;
using test_support::run_program;

// `control` and `body` go out as one text but are kept apart here, because only the body is
// expected back as text lines; what the control lines say comes back in the addresses.
struct Sent {
  NetAddress to;
  std::string to_name, subject, control, body;
};

TEST(CrashmailPacketTest, TosserImportsEveryMessageAsWritten) {
  if (!installed("crashmail")) {
    GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  }
  test_support::TempDir work;
  ASSERT_TRUE(test_support::make_crashmail_node(work));
  const std::string log = work.file("output.log");

  const NetAddress self{2, 5020, 1, 0};
  // The first message needs TOPT to reach point 7, as the packed fields hold only net and node.
  // The second needs INTL for zone 1, and its body has an empty line and a line of one space,
  // which must both survive the import.
  const Sent sent[] = {
      {{2, 5020, 1, 7},
       "Point Seven",
       "To a point",
       "\x01"
       "TOPT 7\r\x01INTL 2:5020/1 2:5020/1\r",
       "Hello point\r"},
      {{1, 100, 200, 0},
       "Far Node",
       "Across zones",
       "\x01INTL 1:100/200 2:5020/1\r",
       "Hello zone one\r\r \r--- test\r"},
  };
  PacketHeader header;
  header.orig = self;
  header.dest = self;
  header.year = 2026;
  header.month = 12;
  header.day = 17;
  header.hour = 11;
  header.minute = 30;
  const auto head = encode_packet_header(header);
  std::string packet(head.data(), head.size());
  for (const Sent& mail : sent) {
    PackedMessage message;
    message.orig_node = self.node;
    message.orig_net = self.net;
    message.dest_node = mail.to.node;
    message.dest_net = mail.to.net;
    // append_packed_message masks this 0x0101 down to 0x0001, so the area should later report the
    // message as private.
    message.attributes = 0x0001 | 0x0100;  // Private travels, Local does not
    message.date_text = "17 Dec 26  11:30:00";
    message.to_name = mail.to_name;
    message.from_name = "Node Keeper";
    message.subject = mail.subject;
    message.text = mail.control + mail.body;
    append_packed_message(packet, message);
  }
  // The closing word comes after the last message, once for the whole packet.
  packet += kPacketEnd;
  work.write("inbound/0000abcd.pkt", packet);
  ASSERT_EQ(run_program({"crashmail", "SETTINGS", work.file("crashmail.prefs"), "TOSS"}, log), 0)
      << read_file(log);
  // An exit code of 0 alone would not show that the packet was accepted: it must also be gone from
  // the inbound and not have been put aside in `bad`.
  EXPECT_TRUE(std::filesystem::is_empty(work.file("bad"))) << read_file(log);
  EXPECT_FALSE(std::filesystem::exists(work.file("inbound/0000abcd.pkt"))) << read_file(log);

  PosixFileSystem fs;
  const SystemClock clock;
  auto area = MsgDirArea::create(fs, clock);
  area->set_area_path(work.file("netmail"));
  ASSERT_EQ(area->open_area(), 0);
  // Zone 9 is in neither message, so an address whose zone was not taken from INTL would fail the
  // comparisons below.
  area->set_default_zone(9);  // zones can only come from the INTL lines
  ASSERT_EQ(area->count_messages(), 2) << read_file(log);
  int index = 0;
  // `index` moves along with the area, so the messages are expected in the order in which the
  // packet held them.
  for (area->seek_number(1); area->seek_found(); area->seek_next(), ++index) {
    area->open_message();
    ASSERT_EQ(area->status(), 0);
    const Sent& mail = sent[index];
    EXPECT_EQ(area->get_subject(), mail.subject);
    EXPECT_EQ(area->get_to_name(), mail.to_name);
    EXPECT_EQ(area->get_from_name(), "Node Keeper");
    EXPECT_EQ(area->get_dest_address(), mail.to);
    EXPECT_EQ(area->get_orig_address(), self);
    EXPECT_TRUE(area->is_private());
    EXPECT_TRUE(area->parse_header_date());
    EXPECT_EQ(area->get_date_text(), "12-17-26");
    EXPECT_EQ(area->get_time_text(), "11:30");
    // Each line is given back the CR that ended it, so the sum can be compared with the body as
    // sent. The end is told by at_end_of_text and not by an empty line, since the second body has
    // one in its middle.
    std::string body;
    for (Text line = area->get_text_line(254); !area->at_end_of_text();
         line = area->get_text_line(254)) {
      body += line.str() + "\r";
    }
    EXPECT_EQ(body, mail.body) << mail.subject;
  }
  // Without this check a loop that stopped early would pass with messages left uncompared.
  EXPECT_EQ(index, 2);
}

}  // namespace
}  // namespace pellmor
