/*
 * Checks that a message built through PacketArea agrees, field by field, with the file that
 * MsgDirArea stores after the same calls. The template write_message drives both areas, so their
 * inputs cannot drift apart. The directory area's result is read back from 1.msg, while the packet
 * area's is caught by the callback handed to its constructor.
 */
#include "packet/packet_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/posix_file_system.h"
#include "ftn/clock.h"
#include "msgarea/msg_dir_area.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

struct Case {
  NetAddress from, to;
};

// The same calls, in the generation run's order, on a directory area and a packet area.
template <typename Area>
void write_message(Area& area, const Case& c) {
  area.set_from_name("Node Keeper");
  // Too long for a 36-byte name field with its 0, so the comparison also covers how both areas cut
  // a name.
  area.set_to_name("A recipient with a name longer than thirty-five letters");
  area.set_orig_address(c.from);
  area.set_dest_address(c.to);
  area.set_subject("Monthly news");
  area.set_date_text("12-17-26");
  area.set_time_text("11:30");
  area.set_local(true);
  area.set_private(true);
  area.set_kill_sent(true);
  area.put_line("\x01MSGID: 2:5020/1234 6b22ec9e");
  area.put_line("Hello,");
  // An empty line and a line of one space are separate cases: the text comparison requires the
  // same bytes from both areas for each.
  area.put_line("");
  area.put_line(" ");
  area.put_line("--- FTN Pellmor 1.0 for DOS");
}

TEST(PacketAreaTest, MessagesCarryWhatTheDirectoryAreaStores) {
  const Case cases[] = {
      {{2, 5020, 1234, 0}, {2, 5020, 7, 0}},   // same zone: INTL all the same
      {{2, 5020, 1234, 5}, {2, 463, 68, 0}},   // the sender a point: FMPT
      {{2, 5020, 1234, 0}, {1, 100, 200, 3}},  // another zone, the recipient a point
      {{2, 5020, 1234, 9}, {3, 633, 267, 1}},  // both points
  };
  for (const Case& c : cases) {
    test_support::TempDir dir;
    PosixFileSystem fs;
    const FixedClock clock(LocalTime{2026, 12, 17, 11, 30, 5});
    auto stored_area = MsgDirArea::create(fs, clock);
    stored_area->set_area_path(dir.path());
    ASSERT_EQ(stored_area->open_area(), 0);
    stored_area->set_mail_kind(MsgDirArea::kNetmail);
    stored_area->begin_message();
    write_message(*stored_area, c);
    ASSERT_EQ(stored_area->commit_message(), 0);
    const std::string stored = dir.read("1.msg");

    std::vector<std::pair<PackedMessage, NetAddress>> sent;
    PacketArea packet_area([&](const PackedMessage& message, const NetAddress& to) {
      // Stores copies, so the message can be examined after commit_message has returned.
      sent.emplace_back(message, to);
      return std::uint16_t{0};
    });
    packet_area.begin_message();
    write_message(packet_area, c);
    ASSERT_EQ(packet_area.commit_message(), 0);
    ASSERT_EQ(sent.size(), 1u);
    const PackedMessage& packed = sent[0].first;
    const std::string label = address_text(c.to).str();

    EXPECT_EQ(sent[0].second, c.to) << label;
    // Reads a field up to its first 0, so bytes behind that 0 are not compared. A size of npos
    // takes everything to the end of the file, as the text at 190 needs.
    const auto field = [&](std::size_t at, std::size_t size) {
      const std::string bytes = stored.substr(at, size);
      return bytes.substr(0, bytes.find('\0'));
    };
    EXPECT_EQ(packed.from_name, field(0, 36)) << label;
    EXPECT_EQ(packed.to_name, field(36, 36)) << label;
    EXPECT_EQ(packed.subject, field(72, 72)) << label;
    EXPECT_EQ(packed.date_text, field(144, 20)) << label;
    EXPECT_EQ(packed.text, field(190, std::string::npos)) << label;
    EXPECT_EQ(packed.orig_node, c.from.node);
    EXPECT_EQ(packed.dest_net, c.to.net);
    // The attributes as stored; the packet drops those that do not travel when it is written.
    EXPECT_EQ(packed.attributes, static_cast<unsigned char>(stored[186]) |
                                     static_cast<unsigned char>(stored[187]) << 8)
        << label;
    // Searches only for the start of the line, which names the recipient first, and expects it for
    // the pairs within one zone too.
    EXPECT_NE(packed.text.find("\x01INTL " + address_text_3d(c.to).str()), std::string::npos);
  }
}

}  // namespace
}  // namespace pellmor
