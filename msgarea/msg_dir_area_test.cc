/*
 * Exercises a message area that keeps messages as numbered files in a directory, checking stored
 * bytes and directory listings as well as return codes. A message runs through begin_message, the
 * field, address and text calls, and commit_message, which picks the number and leaves N.msg in
 * place of a temporary file. Control lines enter the text as the addresses are set, so the order
 * of those calls shows in the file. Destroying the area discards a message not yet committed, so
 * several tests reset the area before listing names.
 */
#include "msgarea/msg_dir_area.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "files/posix_file_system.h"
#include "ftn/date_time.h"
#include "msgarea/used_numbers_cache.h"
#include "testing/stored_message.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

const LocalTime kCommitTime{2024, 3, 7, 14, 5, 9};

using test_support::field;
using test_support::le16;
using test_support::le32;

class MsgDirAreaTest : public ::testing::Test {
 protected:
  // EXPECT is used because the ASSERT macros cannot compile in a function that returns a value. A
  // failed open is therefore recorded and the test goes on with the unopened area.
  std::unique_ptr<MsgDirArea> open_area() {
    auto area = MsgDirArea::create(posix_, clock_);
    area->set_area_path(dir_.path());
    EXPECT_EQ(area->open_area(), 0);
    return area;
  }

  // Begins a netmail message with the generator's order of calls, short of the text.
  void begin(MsgArea& area, const NetAddress& orig, const NetAddress& dest) {
    area.set_mail_kind(MsgDirArea::kNetmail);
    area.begin_message();
    area.set_from_name("Sender One");
    area.set_to_name("Recipient Two");
    // The originating address goes first, and the order matters: the zone of the address set first
    // decides whether an INTL line is written.
    area.set_orig_address(orig);
    area.set_dest_address(dest);
    area.set_subject("Test");
    area.set_date_text("03-07-24");
    area.set_time_text("14:05:09");
  }

  // Tests hold their areas as locals, which are gone before these members are destroyed, so the
  // file system and clock outlive the areas using them.
  PosixFileSystem posix_;
  FixedClock clock_{kCommitTime};
  TempDir dir_;
};

TEST_F(MsgDirAreaTest, WritesTheWorkedExampleByteForByte) {
  for (int n = 1; n <= 7; ++n) dir_.write(std::to_string(n) + ".MSG");
  auto area = open_area();
  begin(*area, {1, 100, 1, 5}, {1, 200, 3, 0});
  // Flags set after the addresses still reach the header: kill-sent 0x0080 and local 0x0100 give
  // 0x0180, stored low byte first as 80 01.
  area->set_local(true);
  area->set_kill_sent(true);
  area->put_line("Hello");
  area->put_line(" ");
  area->put_line("--- FTN Pellmor 1.0 for DOS");
  area->put_line(" * Origin: Example origin (1:100/1.5)");
  ASSERT_EQ(area->commit_message(), 0);
  EXPECT_EQ(area->get_msg_number(), 8);
  EXPECT_EQ(area->close_area(), 0);
  area.reset();

  // The header takes 190 bytes: 36 + 36 + 72 for names and subject, 20 for the date text with its
  // zero, 26 for the binary fields. Nodes are stored destination first (3, 1), but nets
  // originating first (100, 200). In A0 70 67 58 the time word is 0x70A0 = 14*2048 + 5*32 and the
  // date word 0x5867 = 44*512 + 3*32 + 7, years counted from 1980; the 9 seconds of the text leave
  // no trace. The literal is split after \x01 because the F of FMPT would be read as part of the
  // hex escape.
  const std::string expected =
      field("Sender One", 36) + field("Recipient Two", 36) + field("Test", 72) +
      "07 Mar 24  14:05:09" + std::string(1, '\0') + le16(0) + le16(3) + le16(1) + le16(0) +
      le16(100) + le16(200) + "\xA0\x70\x67\x58" + le32(now_packed(clock_)) + le16(0) + "\x80\x01" +
      le16(0) +
      "\x01"
      "FMPT 5\r\x01INTL 1:200/3 1:100/1\rHello\r \r--- FTN Pellmor 1.0 for DOS\r"
      " * Origin: Example origin (1:100/1.5)\r" +
      std::string(1, '\0');
  EXPECT_EQ(dir_.read("8.msg"), expected);
  std::set<std::string> names;
  for (int n = 1; n <= 7; ++n) names.insert(std::to_string(n) + ".MSG");
  names.insert("8.msg");
  EXPECT_EQ(dir_.names(), names);  // no temporary file is left
}

TEST_F(MsgDirAreaTest, ControlLinesFollowZonesPointsAndOrder) {
  // INTL is written when the second address is set, provided the first one had a nonzero zone, and
  // it names the destination first in either order. So zone 0 followed by zone 2 gives nothing,
  // while the same pair set the other way round gives "2:3/4 0:1/2". Points are left out of INTL
  // and get their own FMPT and TOPT lines.
  const struct {
    const char* what;
    NetAddress orig, dest;
    bool dest_first;
    std::uint8_t kind;
    std::string text;
  } cases[] = {
      {"no zones, no points", {0, 1, 2, 0}, {0, 3, 4, 0}, false, 2, ""},
      {"equal zones still give INTL",
       {1, 1, 2, 0},
       {1, 3, 4, 0},
       false,
       2,
       "\x01INTL 1:3/4 1:1/2\r"},
      {"zone of the first address counts", {0, 1, 2, 0}, {2, 3, 4, 0}, false, 2, ""},
      {"other order writes INTL", {0, 1, 2, 0}, {2, 3, 4, 0}, true, 2, "\x01INTL 2:3/4 0:1/2\r"},
      {"both points",
       {1, 1, 2, 7},
       {1, 3, 4, 9},
       false,
       2,
       "\x01"
       "FMPT 7\r\x01TOPT 9\r\x01INTL 1:3/4 1:1/2\r"},
      {"echomail kind writes none", {1, 1, 2, 7}, {1, 3, 4, 9}, false, 1, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto area = MsgDirArea::create(posix_, clock_);
    area->set_area_path(dir.path());
    ASSERT_EQ(area->open_area(), 0);
    area->set_mail_kind(c.kind);
    area->begin_message();
    if (c.dest_first) {
      area->set_dest_address(c.dest);
      area->set_orig_address(c.orig);
    } else {
      area->set_orig_address(c.orig);
      area->set_dest_address(c.dest);
    }
    ASSERT_EQ(area->commit_message(), 0);
    // No text is put, so what follows the 190-byte header is just the control lines and the
    // closing zero.
    EXPECT_EQ(dir.read("1.msg").substr(190), c.text + std::string(1, '\0')) << c.what;
  }
}

TEST_F(MsgDirAreaTest, TextAndHeaderFieldEdges) {
  auto area = open_area();
  area->set_mail_kind(MsgDirArea::kNetmail);
  area->begin_message();
  // The 36-byte and 72-byte fields keep their last byte for a zero, so 40 characters are cut to 35
  // and 75 to 71.
  area->set_from_name(std::string(40, 'n'));
  area->set_subject(std::string(75, 's'));
  area->set_date_text("13-07-24");
  area->set_time_text("14:05");
  area->set_reply_to(0x12345);
  area->set_cost(7);
  area->set_private(true);
  area->set_file_request(true);
  area->set_hold(true);
  // Clearing one flag must leave the others alone: 0x0800 for file request and 0x0200 for hold
  // remain.
  area->set_private(false);
  // put_text leaves its line open, so "ab" and "cd" join into one. The originating address then
  // finds a finished line and adds no extra \r, while the destination address must first close the
  // open "x". FMPT thus stands in the middle of the text, where its address was set.
  area->put_text("ab");
  area->put_line("cd");
  area->set_orig_address({1, 1, 1, 3});  // a control line always starts a line
  area->put_text("x");
  area->set_dest_address({1, 2, 2, 0});
  area->put_line(std::string(255, 'z'));
  ASSERT_EQ(area->commit_message(), 0);
  const std::string file = dir_.read("1.msg");
  EXPECT_EQ(file.substr(0, 36), std::string(35, 'n') + '\0');
  EXPECT_EQ(file.substr(72, 72), std::string(71, 's') + '\0');
  EXPECT_EQ(file.substr(144, 20), std::string("07 ??? 24  14:05:00") + '\0');
  EXPECT_EQ(file.substr(184, 2), le16(0x2345));
  EXPECT_EQ(file.substr(170, 2), le16(7));
  EXPECT_EQ(file.substr(186, 2), le16(0x0A00));  // file request and hold
  // Month 13 is packed unchanged.
  EXPECT_EQ(file.substr(176, 4), le32(pack_date_time({2024, 13, 7, 14, 5, 0})));
  EXPECT_EQ(file.substr(190),
            "abcd\r\x01"
            "FMPT 3\rx\r\x01INTL 1:2/2 1:1/1\r" +
                std::string(255, 'z') + "\r" + std::string(1, '\0'));
}

TEST_F(MsgDirAreaTest, MessageWithoutTextIsHeaderAndTerminatingZero) {
  auto area = open_area();
  area->begin_message();
  ASSERT_EQ(area->commit_message(), 0);
  EXPECT_EQ(dir_.read("1.msg").size(), 191u);
}

TEST_F(MsgDirAreaTest, ScanCountsOnlyMessageFilesInRange) {
  // A name counts when its stem reads as a number from 1 to 31999 and its extension is msg in any
  // case. Leading zeros are accepted, and $10 is read as hexadecimal, giving 16.
  for (const char* name : {"1.MSG", "2.msg", "7.Msg", "0.MSG", "32000.MSG", "70000.MSG", "ABC.MSG",
                           "12.TXT", "00013.MSG", ".15.msg", "$10.MSG", "-3.MSG"}) {
    dir_.write(name);
  }
  // The type of the entry matters too: directory 20 and FIFO 23 are skipped, link 21 counts
  // because it leads to a regular file, and link 22 leads nowhere.
  fs::create_directory(dir_.file("20.msg"));
  fs::create_symlink(dir_.file("1.MSG"), dir_.file("21.MSG"));
  fs::create_symlink(dir_.file("missing"), dir_.file("22.MSG"));
  mkfifo(dir_.file("23.MSG").c_str(), 0600);
  auto area = open_area();
  std::set<int> used;
  for (int n = 0; n <= 32007; ++n) {
    if (area->is_used(n)) used.insert(n);
  }
  EXPECT_EQ(used, (std::set<int>{1, 2, 7, 13, 16, 21}));
  EXPECT_EQ(area->highest_number(), 21);
  EXPECT_EQ(area->count_messages(), 6);
}

TEST_F(MsgDirAreaTest, WalkingTheNumbers) {
  for (const char* name : {"1.MSG", "2.MSG", "7.MSG"}) dir_.write(name);
  auto area = open_area();
  EXPECT_EQ(area->highest_number(), 7);
  EXPECT_EQ(area->count_messages(), 3);
  // Number 0 stands for no message: walking off either end gives 0, and going forward from 0
  // starts again at 1. The starting number need not exist or be in range, so back from 40000 gives
  // 7.
  const struct {
    std::int32_t from;
    bool next;
    std::int32_t to;
  } steps[] = {{7, true, 0}, {7, false, 2}, {1, false, 0}, {0, false, 0},
               {0, true, 1}, {2, true, 7},  {-5, true, 1}, {40000, false, 7}};
  for (const auto& s : steps) {
    area->set_msg_number(s.from);
    s.next ? area->seek_next() : area->seek_prev();
    EXPECT_EQ(area->get_msg_number(), s.to) << s.from << (s.next ? " next" : " prev");
  }
  // Number 3 is free, so the seek ends on the next used number, 7, and still reports a find.
  area->seek_number(3);
  EXPECT_EQ(area->current_number(), 7);
  EXPECT_TRUE(area->seek_found());
  EXPECT_EQ(area->last_number(), 7);
  EXPECT_EQ(area->current_number_2(), 7);

  area->set_msg_number(2);
  EXPECT_FALSE(area->is_deleted());
  // The file on disk is 2.MSG, so deletion has to cope with an upper-case name although the area
  // itself writes lower-case ones.
  area->delete_message();
  EXPECT_TRUE(area->is_deleted());
  EXPECT_FALSE(area->is_used(2));
  EXPECT_EQ(dir_.names(), (std::set<std::string>{"1.MSG", "7.MSG"}));

  TempDir empty;
  auto none = MsgDirArea::create(posix_, clock_);
  none->set_area_path(empty.path());
  ASSERT_EQ(none->open_area(), 0);
  EXPECT_EQ(none->last_number(), 0);
  none->seek_number(1);
  EXPECT_EQ(none->get_msg_number(), 0);
}

TEST_F(MsgDirAreaTest, NumberingSeesFilesOfOtherPrograms) {
  for (int n = 1; n <= 7; ++n) dir_.write(std::to_string(n) + ".MSG");
  auto first = open_area();
  auto second = open_area();
  // Beginning a message reserves no number. Both areas were opened when 7 was the highest, so both
  // would take 8 next.
  begin(*first, {1, 1, 1, 0}, {1, 2, 2, 0});
  begin(*second, {1, 1, 1, 0}, {1, 2, 2, 0});
  ASSERT_EQ(first->commit_message(), 0);
  ASSERT_EQ(second->commit_message(), 0);  // finds 8 taken, rescans
  EXPECT_EQ(first->get_msg_number(), 8);
  EXPECT_EQ(second->get_msg_number(), 9);

  // A lower-case file of the next number appears after the scan.
  auto third = open_area();
  dir_.write("10.msg", "theirs");
  begin(*third, {1, 1, 1, 0}, {1, 2, 2, 0});
  ASSERT_EQ(third->commit_message(), 0);
  EXPECT_EQ(third->get_msg_number(), 11);
  EXPECT_EQ(dir_.read("10.msg"), "theirs");
}

TEST_F(MsgDirAreaTest, NoFreeNumberFailsTheCommitAndStoresNothing) {
  dir_.write("31999.MSG", "a");
  {
    auto area = open_area();
    area->begin_message();
    ASSERT_EQ(area->commit_message(), 0);
    EXPECT_EQ(area->get_msg_number(), 32000);
  }
  dir_.write("32000.MSG", "b");  // now both case variants of 32000 exist
  // With only 32000.MSG left, 32000.msg is a free name on a case-sensitive file system, yet the
  // number must count as taken. A scan ignores 32000, so rescanning still finds 31999 as the
  // highest and offers no way on.
  fs::remove(dir_.file("32000.msg"));
  auto area = open_area();
  area->begin_message();
  area->put_line("lost");
  EXPECT_EQ(area->commit_message(), MsgDirArea::kNoFreeNumber);
  area.reset();
  EXPECT_EQ(dir_.names(), (std::set<std::string>{"31999.MSG", "32000.MSG"}));
  EXPECT_EQ(dir_.read("32000.MSG"), "b");
}

TEST_F(MsgDirAreaTest, NumbersBeyondTheBitmapAreRefused) {
  dir_.write("31999.MSG");
  auto area = open_area();
  // One open area remembers the numbers it has assigned, so it continues past 32000, which a fresh
  // scan would not count.
  for (int n = 32000; n <= 32007; ++n) {
    area->begin_message();
    ASSERT_EQ(area->commit_message(), 0);
    EXPECT_EQ(area->get_msg_number(), n);
  }
  area->begin_message();
  EXPECT_NE(area->commit_message(), 0);
  area.reset();
  EXPECT_EQ(dir_.names().size(), 9u);  // 31999 and 32000 to 32007, no temporary file
}

TEST_F(MsgDirAreaTest, FailedBeginStoresNothing) {
  auto area = MsgDirArea::create(posix_, clock_);
  area->set_area_path(dir_.file("missing"));
  EXPECT_EQ(area->open_area(), 500);
  // Calls after a failed open are still accepted; the failure comes back from the commit.
  area->begin_message();
  area->put_line("x");
  EXPECT_EQ(area->commit_message(), 1001);
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(MsgDirAreaTest, LostWritesFailTheCommitAndLeaveNoFile) {
  const struct {
    const char* what;
    FsOp op;
    bool short_write;
  } faults[] = {
      {"full disk", FsOp::write, true},
      {"write error", FsOp::write, false},
      {"failed close", FsOp::close, false},
  };
  for (const auto& f : faults) {
    TempDir dir;
    FakeFileSystem fake;
    auto area = MsgDirArea::create(fake, clock_);
    area->set_area_path(dir.path());
    ASSERT_EQ(area->open_area(), 0);
    begin(*area, {1, 1, 1, 0}, {1, 2, 2, 0});
    // 30 lines of 201 bytes make 6030 bytes, so part of the message is already written when the
    // fault is set up below.
    for (int i = 0; i < 30; ++i) area->put_line(std::string(200, 'x'));  // past the window
    if (f.short_write) {
      fake.short_writes(1, 10);
    } else {
      fake.fail(f.op, 1, f.op == FsOp::close ? 1000 + 5 : 101);
    }
    area->put_line("last");
    EXPECT_NE(area->commit_message(), 0) << f.what;
    area.reset();
    EXPECT_TRUE(dir.names().empty()) << f.what;
  }
}

TEST_F(MsgDirAreaTest, DestroyDiscardsOnlyUncommittedMessages) {
  auto area = open_area();
  area->begin_message();
  area->put_line("draft");
  EXPECT_EQ(dir_.names().size(), 1u);  // the temporary file
  EXPECT_EQ(area->close_area(), 0);
  EXPECT_EQ(dir_.names().size(), 1u);  // still open after close_area
  area.reset();
  EXPECT_TRUE(dir_.names().empty());

  area = open_area();
  area->begin_message();
  ASSERT_EQ(area->commit_message(), 0);
  area->begin_message();  // discards nothing but its own new temporary file later
  area.reset();
  EXPECT_EQ(dir_.names(), (std::set<std::string>{"1.msg"}));
}

// An area opened on a path keeps the directory the path led to then: a symbolic link
// re-pointed to another directory full of messages, and the directory renamed, in the
// middle of a run, send no message there and hold no number twice.
TEST_F(MsgDirAreaTest, MessagesStayInTheDirectoryFirstOpenedWhateverItsPathComesToName) {
  for (const bool cached : {true, false}) {
    SCOPED_TRACE(cached ? "changes followed" : "directory read");
    TempDir dir;
    dir.make_dir("first");
    dir.make_dir("second");
    // These files would expose a path looked up again: numbering there would go on at 39 instead
    // of 2.
    for (int n = 1; n <= 38; ++n) dir.write("second/" + std::to_string(n) + ".msg", "theirs");
    dir.make_link("first", "netmail");
    // Declared before the area, which is given a pointer to it, so that the cache is destroyed
    // later.
    UsedNumbersCache cache(posix_);
    auto area = MsgDirArea::create(posix_, clock_, cached ? &cache : nullptr);
    area->set_area_path(dir.file("netmail"));
    ASSERT_EQ(area->open_area(), 0);
    for (int i = 1; i <= 5; ++i) {
      if (i == 2) {  // the link now leads to the other directory
        // This removes the link itself, not the directory it leads to, so 1.msg stays in "first".
        fs::remove(dir.file("netmail"));
        dir.make_link("second", "netmail");
      }
      if (i == 4) fs::rename(dir.file("first"), dir.file("moved"));
      begin(*area, {2, 5020, 1, 0}, {2, 5020, static_cast<std::uint16_t>(100 + i), 0});
      area->put_line("Hello");
      ASSERT_EQ(area->commit_message(), 0) << i;
      EXPECT_EQ(area->get_msg_number(), i);
      // The area is closed after each message and not opened again, yet the next one must still go
      // to the same directory.
      area->close_area();
    }
    area.reset();
    std::set<std::string> mine, theirs;
    for (int n = 1; n <= 5; ++n) mine.insert(std::to_string(n) + ".msg");
    for (int n = 1; n <= 38; ++n) theirs.insert(std::to_string(n) + ".msg");
    std::set<std::string> moved;
    for (const auto& entry : fs::directory_iterator(dir.file("moved"))) {
      moved.insert(entry.path().filename().string());
    }
    EXPECT_EQ(moved, mine);
    std::set<std::string> second;
    for (const auto& entry : fs::directory_iterator(dir.file("second"))) {
      second.insert(entry.path().filename().string());
      EXPECT_EQ(dir.read("second/" + entry.path().filename().string()), "theirs");
    }
    EXPECT_EQ(second, theirs);
  }
}

TEST_F(MsgDirAreaTest, DirectoryPathRules) {
  auto area = MsgDirArea::create(posix_, clock_);
  area->set_area_path(dir_.file("a/b"));
  EXPECT_EQ(area->open_area(), 500);
  EXPECT_FALSE(area->area_exists());
  // Neither "a" nor "a/b" exists yet, so the call has to create the parent as well; the same
  // object can then be opened.
  EXPECT_EQ(area->create_area_dir(0), 0);
  EXPECT_EQ(area->open_area(), 0);
  EXPECT_TRUE(fs::is_directory(dir_.file("a/b")));

  // A directory longer than the area keeps is refused, not cut to another directory.
  const std::string deep = dir_.path() + "/" + std::string(110 - dir_.path().size(), 'd');
  ASSERT_EQ(deep.size(), 111u);
  fs::create_directories(deep);
  fs::create_directories(deep.substr(0, 110));
  auto too_long = MsgDirArea::create(posix_, clock_);
  too_long->set_area_path(deep + "/");
  EXPECT_EQ(too_long->open_area(), 500);
  EXPECT_NE(too_long->create_area_dir(0), 0);
  too_long->begin_message();
  EXPECT_NE(too_long->commit_message(), 0);
  too_long.reset();
  EXPECT_TRUE(fs::is_empty(deep));
  EXPECT_TRUE(fs::is_empty(deep.substr(0, 110)));  // the directory a cut path would name

  // 110 characters before the final '/' are kept.
  auto fits = MsgDirArea::create(posix_, clock_);
  fits->set_area_path(deep.substr(0, 110) + "/");
  EXPECT_EQ(fits->open_area(), 0);
}

TEST_F(MsgDirAreaTest, LastReadFile) {
  auto area = open_area();
  EXPECT_EQ(area->get_last_read(3), 0);
  // Entry n is a 16-bit little-endian value at offset 2n. Six bytes hold entries 0 to 2, so entry
  // 3 lies past the end and reads as 0, as it does without a file.
  dir_.write("LastRead", std::string(6, '\x07'));
  EXPECT_EQ(area->get_last_read(3), 0);
  EXPECT_EQ(area->get_last_read(2), 0x0707);
  fs::remove(dir_.file("LastRead"));
  // Writing creates the file and fills the gap: entry 3 starts at offset 6, so six zero bytes come
  // before 2A 00.
  area->set_last_read(3, 42);
  EXPECT_EQ(dir_.read("LastRead"), std::string(6, '\0') + "\x2A" + std::string(1, '\0'));
  // Only the low 16 bits are kept, and entry 3 must survive the write to entry 1.
  area->set_last_read(1, 0x12345);
  EXPECT_EQ(area->get_last_read(1), 0x2345);
  EXPECT_EQ(area->get_last_read(3), 42);
  EXPECT_EQ(area->get_last_read(-1), 0);
}

TEST_F(MsgDirAreaTest, ReservedOperations) {
  auto area = open_area();
  EXPECT_TRUE(area->reserved_check_3());
  EXPECT_EQ(area->reserved_code(), 0);
  EXPECT_EQ(area->get_spare_value(), 0);
  // The value 5 is not kept: the getter answers 0 before and after.
  area->set_spare_value(5);
  area->reserved_action();
  area->reserved_setting(3);
  EXPECT_EQ(area->get_spare_value(), 0);
}

}  // namespace
}  // namespace pellmor
