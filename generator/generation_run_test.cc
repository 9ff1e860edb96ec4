/*
 * Runs generate_messages over real files in a temporary directory and compares what it leaves
 * behind: message bytes, file names, console text and the returned StepResult. The fixture
 * supplies working settings, a template and an empty netmail directory; a test writes the list,
 * changes what it needs and starts the run. Plain runs go through PosixFileSystem. Failures and
 * changes by other programs come in through a FakeFileSystem, whose hooks act just before a chosen
 * operation in the middle of a run. A hook is set before the run starts, and one that counts
 * operations sets itself again each time.
 */
#include "generator/generation_run.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "files/posix_file_system.h"
#include "ftn/date_time.h"
#include "generator/result_codes.h"
#include "testing/console_capture.h"
#include "testing/stored_message.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::ConsoleCapture;

using test_support::TempDir;

using test_support::field;
using test_support::le16;
using test_support::le32;

// Built by length, since a plain "\0" literal added to a string would count as empty: the
// conversion from a C string stops at the first 0 byte.
const std::string kZero(1, '\0');

// A test gets its own temporary directory, so stored numbers start at 1 unless it puts files into
// netmail first. No list is written here: a run without a list.txt ends with
// cannot_open_addr_file.
class GenerationRunTest : public ::testing::Test {
 protected:
  GenerationRunTest() {
    // Has to exist before the run, which answers a missing netmail directory with
    // cannot_open_area.
    std::filesystem::create_directory(netmail());
    settings_.mail_file = dir_.file("mail.txt");
    settings_.addr_file = dir_.file("list.txt");
    settings_.netmail_path = netmail() + "/";
    settings_.from_name = "Sender One";
    // Zone, net, node and point, in that order: 1:100/1.5. The point puts FMPT 5 and the ".5" of
    // the origin line into the messages, so tests that expect neither set a sender without one.
    settings_.from_address = {1, 100, 1, 5};
    settings_.origin = "Example origin";
    settings_.subject = "Test";
    settings_.kill_sent = true;
    dir_.write("mail.txt", "Hello\r\n");
  }

  std::string netmail() const { return dir_.file("netmail"); }
  // Reads the lower-case name under which a run stores. A file planted as 7.MSG is a different
  // name on a case-sensitive file system.
  std::string message(int n) const { return dir_.read("netmail/" + std::to_string(n) + ".msg"); }
  // A set, since directory iteration has no fixed order. Temporary files would be in it too, so
  // comparing the whole set also shows that a failed run left none behind.
  std::set<std::string> messages() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(netmail())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The text of a message: the bytes after the header, without the final 0.
  std::string text_of(int n) const {
    // The header takes 190 bytes and the closing 0 one more, so a file of 200 bytes holds 9 bytes
    // of text. With fewer than 190 bytes substr throws std::out_of_range, which fails the test.
    const std::string bytes = message(n);
    return bytes.substr(190, bytes.size() - 191);
  }

  // Gives just the code. Tests that look at the cause or the stop point call generate_messages
  // themselves and keep the StepResult.
  std::uint16_t run(FileSystem& fs) {
    return generate_messages(settings_, fs, clock_, out_.console()).code;
  }
  std::uint16_t run() { return run(posix_); }

  TempDir dir_;
  Settings settings_;
  PosixFileSystem posix_;
  // Stands still, so that a stored date can be compared byte for byte: the header shows "07 Mar 24
  // 14:05:08".
  FixedClock clock_{LocalTime{2024, 3, 7, 14, 5, 8}};
  ConsoleCapture out_{false};
};

TEST_F(GenerationRunTest, WorkedExampleComesOutOfARunByteForByte) {
  // The seven files take 1 to 7 although their extension is in capitals, so the new message has to
  // become 8.msg.
  for (int n = 1; n <= 7; ++n) dir_.write("netmail/" + std::to_string(n) + ".MSG");
  dir_.write("list.txt", "Recipient_Two 1:200/3\r\n");
  ASSERT_EQ(run(), 0);
  // Names and subject fill 36 + 36 + 72 = 144 bytes, the date with its 0 brings that to 164, and
  // the numeric fields end at 190. The flag bytes 0x80 0x01 are the word 0x0180: Kill/Sent 0x0080
  // with Local 0x0100. The literal is split after \x01 because F is a hex digit: joined to FMPT,
  // it would be read into the escape.
  const std::string expected =
      field("Sender One", 36) + field("Recipient Two", 36) + field("Test", 72) +
      "07 Mar 24  14:05:08" + kZero + le16(0) + le16(3) + le16(1) + le16(0) + le16(100) +
      le16(200) + "\xA0\x70\x67\x58" + le32(now_packed(clock_)) + le16(0) + "\x80\x01" + le16(0) +
      "\x01"
      "FMPT 5\r\x01INTL 1:200/3 1:100/1\rHello\r \r--- FTN Pellmor 1.0 for DOS\r"
      " * Origin: Example origin (1:100/1.5)\r" +
      kZero;
  EXPECT_EQ(message(8), expected);
  EXPECT_EQ(out_.text(), "Generate message to Recipient Two at address 1:200/3\n");
}

// Taken from two readings, the date field could come out as "07 Mar 24  00:00:00", almost a day
// early.
TEST_F(GenerationRunTest, DateAndTimeComeFromOneReadingOfTheClock) {
  // A clock that moves past midnight after its first reading.
  class MidnightClock final : public Clock {
   public:
    LocalTime now() const override {
      return readings_++ == 0 ? LocalTime{2024, 3, 7, 23, 59, 58} : LocalTime{2024, 3, 8, 0, 0, 0};
    }

   private:
    // Mutable because now() is const and the count still has to change inside it.
    mutable int readings_ = 0;
  } clock;
  dir_.write("list.txt", "One 1:2/3\r\n");
  ASSERT_EQ(generate_messages(settings_, posix_, clock, out_.console()).code, 0);
  // The date starts after the two names and the subject, at byte 144; its 19 characters and the 0
  // make 20.
  EXPECT_EQ(message(1).substr(144, 20), "07 Mar 24  23:59:58" + kZero);
}

TEST_F(GenerationRunTest, OneMessagePerLineInListOrder) {
  settings_.kill_sent = false;
  settings_.from_address = {0, 100, 1, 0};
  // The lines differ in what surrounds name and address: padding between them, leading blanks,
  // words after the address, and a bare LF as line end.
  dir_.write("list.txt",
             "Node_Keeper                                   1:23/45\r\n"
             "  Point_Two 2:5020/1.7  extra words\r\n"
             "Third 7\n");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(out_.text(),
            "Generate message to Node Keeper at address 1:23/45\n"
            "Generate message to Point Two at address 2:5020/1.7\n"
            "Generate message to Third at address 7\n");
  EXPECT_EQ(messages(), (std::set<std::string>{"1.msg", "2.msg", "3.msg"}));
  EXPECT_EQ(message(1).substr(36, 12), field("Node Keeper", 12));
  // These ten bytes are destination node, sender's node, cost, sender's net and destination net,
  // so 1:23/45 gives 45, 1, 0, 100, 23.
  EXPECT_EQ(message(1).substr(166, 10), le16(45) + le16(1) + le16(0) + le16(100) + le16(23));
  EXPECT_EQ(message(2).substr(36, 10), field("Point Two", 10));
  // Zone and net left out: the sender's.
  EXPECT_EQ(message(3).substr(166, 10), le16(7) + le16(1) + le16(0) + le16(100) + le16(100));
  EXPECT_EQ(message(1).substr(186, 2), le16(0x0100));  // Local only: Kill/Sent is off
  // Sender zone 0: no INTL line; the recipient's point line only.
  EXPECT_EQ(text_of(2),
            "\x01TOPT 7\rHello\r \r--- FTN Pellmor 1.0 for DOS\r"
            " * Origin: Example origin (0:100/1)\r");
}

// Lists kept by hand: comment lines, tabs, lists joined end to end with their end-of-file
// bytes between them, and lines of any length.
TEST_F(GenerationRunTest, HandKeptListsAndJoinedLists) {
  settings_.from_address = {2, 5020, 1, 0};
  // With 301 bytes of name, the address lies past byte 255 of its line.
  const std::string long_name = std::string(150, 'N') + "_" + std::string(150, 'M');
  // Yields five recipients. The two comment lines and the empty stretches around the 0x1A bytes
  // give none, and the 0x1A straight after 2:5020/9 ends Cid's line so that Dan starts a new one.
  // The literals break after \x1A since C and D are hex digits and would be read into the escape.
  dir_.write("list.txt",
             "; net 5020, kept by hand\r\n"
             "  \t; a note\r\n"
             "Ann_Example\t2:5020/7\r\n"
             "\tBob\t \t2:5020/8.1\t; moved\r\n\x1A"
             "Cid 2:5020/9\x1A"
             "Dan 2:5020/10\r\n\x1A\r\n" +
                 long_name + " 2:5020/777\r\n\x1A");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(out_.errors(), "");
  // Progress lines show a name in full, here 301 characters with the underscore turned into a
  // space, whereas the header keeps 35.
  EXPECT_EQ(out_.text(),
            "Generate message to Ann Example at address 2:5020/7\n"
            "Generate message to Bob at address 2:5020/8.1\n"
            "Generate message to Cid at address 2:5020/9\n"
            "Generate message to Dan at address 2:5020/10\n"
            "Generate message to " +
                std::string(150, 'N') + " " + std::string(150, 'M') + " at address 2:5020/777\n");
  ASSERT_EQ(messages().size(), 5u);
  EXPECT_EQ(message(2).substr(36, 4), field("Bob", 4));
  // The field has 36 bytes and ends in a 0, so 35 letters remain, all from the run of N.
  EXPECT_EQ(message(5).substr(36, 36), field(std::string(35, 'N'), 36));
  // To node 777, not 77: the address past the 255th byte is read whole.
  EXPECT_EQ(message(5).substr(166, 2), le16(777));
}

TEST_F(GenerationRunTest, TemplateLinesAndTheNameMacro) {
  const std::string long_name(50, 'L');
  // Each body is the text between header and tearline. A second macro on the same line stays as
  // typed. A name is cut to 35 before it is filled in, so the last case grows from 250 bytes to 35
  // + 245 = 280. The template with 0x1A is written as two literals because b is a hex digit.
  const struct {
    std::string what;
    std::string mail;
    std::string name;
    std::string body;
  } cases[] = {
      {"macro twice", "Dear @Name, @Name\r\n", "Ann", "Dear Ann, @Name\r"},
      {"small n stays", "Dear @name\r\n", "Ann", "Dear @name\r"},
      {"empty template gives one empty line", "", "Ann", "\r"},
      {"name cut to 35", "@Name!", long_name, long_name.substr(0, 35) + "!\r"},
      {"lines end at CR, LF or CR LF", "a\rb\nc\r\nd", "Ann", "a\rb\rc\rd\r"},
      {"0x1A ends the template",
       "a\r\n\x1A"
       "b\r\n",
       "Ann", "a\r"},
      // Lines of any length go into every message whole.
      {"a line of 256 bytes", std::string(256, 'w') + "\r\nend", "Ann",
       std::string(256, 'w') + "\rend\r"},
      {"a line of 100,000 bytes with the macro at its end",
       std::string(100000, 'w') + "@Name" + std::string(300, 'z'), "Ann",
       std::string(100000, 'w') + "Ann" + std::string(300, 'z') + "\r"},
      {"the macro filled in a line of 250 bytes", "@Name" + std::string(245, 'w'), long_name,
       long_name.substr(0, 35) + std::string(245, 'w') + "\r"},
  };
  for (const auto& c : cases) {
    // A directory per case keeps the stored file at 1.msg, whatever earlier cases stored.
    TempDir dir;
    std::filesystem::create_directory(dir.file("net"));
    dir.write("mail.txt", c.mail);
    // No line end follows the address: the last line of a list counts without one.
    dir.write("list.txt", c.name + " 1:200/3");
    settings_.mail_file = dir.file("mail.txt");
    settings_.addr_file = dir.file("list.txt");
    settings_.netmail_path = dir.file("net") + "/";
    // Zone 0 for the sender and no point on either side leave out the INTL, FMPT and TOPT lines,
    // so the text starts at byte 190 with the template itself.
    settings_.from_address = {0, 100, 1, 0};
    ConsoleCapture out(false);
    ASSERT_EQ(generate_messages(settings_, posix_, clock_, out.console()).code, 0) << c.what;
    EXPECT_EQ(out.text(), "Generate message to " + c.name + " at address 1:200/3\n") << c.what;
    const std::string bytes = dir.read("net/1.msg");
    EXPECT_EQ(bytes.substr(36, 36), field(c.name.substr(0, 35), 36)) << c.what;
    EXPECT_EQ(bytes.substr(190), c.body +
                                     " \r--- FTN Pellmor 1.0 for DOS\r"
                                     " * Origin: Example origin (0:100/1)\r" +
                                     kZero)
        << c.what;
  }
}

// List and template are checked before the netmail directory is opened, so each case must leave it
// empty and print no progress line.
TEST_F(GenerationRunTest, BadListsAndTemplatesStopTheRunBeforeAnyMessage) {
  const std::string list = dir_.file("list.txt");
  const std::string mail = dir_.file("mail.txt");
  // Two more bad lines than the report quotes, for the case that cuts it off after ten.
  const std::string twelve_bad = [] {
    std::string lines;
    for (int i = 1; i <= 12; ++i)
      lines += "N" + std::to_string(i) + " 1:2/x" + std::to_string(i) + "\r\n";
    return lines;
  }();
  // Builds one expected error line: the path of the list, the line number, and the address word in
  // quotes. An entry without an address word is quoted as an empty string.
  auto bad = [&](int line, const std::string& text) {
    return list + ":" + std::to_string(line) + ": bad address \"" + text + "\"\n";
  };
  const struct {
    std::string what;
    std::string list_bytes;
    std::string mail_bytes;
    std::string errors;
  } cases[] = {
      {"a letter in the node", "Bad_Guy 2:5020/abc\r\n", "Hi\r\n", bad(1, "2:5020/abc")},
      {"a net above 65535", "Overflow 2:70000/1\r\n", "Hi\r\n", bad(1, "2:70000/1")},
      {"a point above 65535", "N 2:5020/1.65536", "Hi", bad(1, "2:5020/1.65536")},
      {"a minus sign", "N 2:5020/-1", "Hi", bad(1, "2:5020/-1")},
      {"a plus sign", "N +7", "Hi", bad(1, "+7")},
      {"an empty net", "N /1234", "Hi", bad(1, "/1234")},
      {"an empty node", "N .5", "Hi", bad(1, ".5")},
      {"an empty net after the zone", "N 2:/5", "Hi", bad(1, "2:/5")},
      {"an empty node after the net", "N 2:5020/", "Hi", bad(1, "2:5020/")},
      {"an empty zone", "N :5020/1", "Hi", bad(1, ":5020/1")},
      {"an empty point", "N 2:5020/1.", "Hi", bad(1, "2:5020/1.")},
      {"two points", "N 2:5020/1.2.3", "Hi", bad(1, "2:5020/1.2.3")},
      {"two zones", "N 1:2:3/4", "Hi", bad(1, "1:2:3/4")},
      {"a domain alone", "N @fidonet", "Hi", bad(1, "@fidonet")},
      {"a hex number above 65535", "N $10000", "Hi", bad(1, "$10000")},
      {"a dollar without digits", "N 2:5020/$", "Hi", bad(1, "2:5020/$")},
      {"nine hex digits", "N $000000001", "Hi", bad(1, "$000000001")},
      {"no address word", "Lonely_Word\r\n", "Hi", bad(1, "")},
      {"a zone without its net", "N 2:5020\r\nM 2:9999\r\nP 2:5020.1234\r\n", "Hi",
       bad(1, "2:5020") + bad(2, "2:9999") + bad(3, "2:5020.1234")},
      {"an address past the 255th byte is whole, and refused whole",
       std::string(260, 'N') + " 2:5020/77x\r\n", "Hi", bad(1, "2:5020/77x")},
      {"a name of 40 characters joined to its address", std::string(40, 'R') + "2:5020/1\r\n", "Hi",
       bad(1, "")},
      {"control bytes are shown, not sent to the terminal", "N 2:5020/\x1b[2J", "Hi",
       bad(1, "2:5020/\\x1B[2J")},
      {"line numbers count blank lines", "A 1:2/3\r\n\r\n  \t \r\nB 1:2/y\r\nC 1:2/4\r\n", "Hi",
       bad(4, "1:2/y")},
      {"at most ten lines, then a count", twelve_bad, "Hi",
       [&] {
         std::string lines;
         for (int i = 1; i <= 10; ++i) lines += bad(i, "1:2/x" + std::to_string(i));
         return lines + "... and 2 more\n";
       }()},
      {"an empty list", "", "Hi", list + ": no recipients\n"},
      {"a list of blank lines", "\r\n  \r\n\t\r\n \t \n", "Hi", list + ": no recipients\n"},
      {"the template given as the list", "Dear @Name,\r\n\r\nour node moves.\r\n", "Hi",
       bad(1, "@Name,") + bad(3, "node")},
      {"a 0 byte in the list",
       std::string("A 1:2/3\r\nB 1:2/\0"
                   "4\r\nC 1:2/x\r\n",
                   25),
       "Hi", list + ":2: contains a 0 byte\n"},
      {"a 0 byte in the template", "A 1:2/3\r\n", std::string("Hi\r\n\r\nA\0B\r\nmore\r\n", 15),
       mail + ":3: contains a 0 byte\n"},
      {"bad lines in the list and a 0 byte in the template", "A 1:2/z\r\n", std::string("\0", 1),
       bad(1, "1:2/z") + mail + ":1: contains a 0 byte\n"},
  };
  for (const auto& c : cases) {
    dir_.write("list.txt", c.list_bytes);
    dir_.write("mail.txt", c.mail_bytes);
    ConsoleCapture out(false);
    EXPECT_EQ(generate_messages(settings_, posix_, clock_, out.console()).code,
              generate_result::input_refused)
        << c.what;
    // Compared whole, so that a line too many fails the case as well as a missing one.
    EXPECT_EQ(out.errors(), c.errors) << c.what;
    EXPECT_EQ(out.text(), "") << c.what;
    EXPECT_TRUE(messages().empty()) << c.what;
  }

  // Standard input as both files: refused before anything is read.
  settings_.mail_file = "-";
  settings_.addr_file = "-";
  ConsoleCapture out(false);
  EXPECT_EQ(generate_messages(settings_, posix_, clock_, out.console()).code,
            generate_result::input_refused);
  EXPECT_EQ(out.errors(), "-: standard input cannot be both the template and the list\n");
  EXPECT_TRUE(messages().empty());
}

TEST_F(GenerationRunTest, AddressesThatLeavePartsOutAndBlankLinesAreKept) {
  // A full sender address, so that zone 2 and net 5020 can be recognised where a list line leaves
  // those parts out.
  settings_.from_address = {2, 5020, 9, 3};
  // The two blank lines store nothing and take no number: seven messages result, and Net_And_Node
  // is 2.msg.
  dir_.write("list.txt",
             "\r\n"
             "Full 1:23/45.6\r\n"
             "  \t\r\n"
             "Net_And_Node 23/45\r\n"
             "Node 45\r\n"
             "Zeros 002:023/045.006\r\n"
             "Domain 1:2/3.4@fidonet\r\n"
             "Hex $1F:$a/$FFFF\r\n"
             "Highest 65535:65535/65535.65535\r\n");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(out_.errors(), "");
  // "45" alone goes to the sender's net 5020. Leading zeros do not change a number: 023 is 23, not
  // octal. A $ begins a hex number, so $a is net 10, and a domain after @ does not alter the
  // numbers before it.
  const std::string dest[] = {
      le16(45) + le16(9) + le16(0) + le16(5020) + le16(23),  // dest node, orig node, cost, nets
      le16(45) + le16(9) + le16(0) + le16(5020) + le16(23),
      le16(45) + le16(9) + le16(0) + le16(5020) + le16(5020),
      le16(45) + le16(9) + le16(0) + le16(5020) + le16(23),
      le16(3) + le16(9) + le16(0) + le16(5020) + le16(2),
      le16(0xFFFF) + le16(9) + le16(0) + le16(5020) + le16(10),
      le16(0xFFFF) + le16(9) + le16(0) + le16(5020) + le16(0xFFFF),
  };
  ASSERT_EQ(messages().size(), std::size(dest));
  for (std::size_t i = 0; i < std::size(dest); ++i) {
    EXPECT_EQ(message(static_cast<int>(i + 1)).substr(166, 10), dest[i]) << i;
  }
  // The zone and the point of the message text come from the list too.
  EXPECT_NE(text_of(1).find("\x01INTL 1:23/45 2:5020/9\r"), std::string::npos);
  EXPECT_NE(text_of(1).find("\x01TOPT 6\r"), std::string::npos);
  // The zone and net of $1F:$a/$FFFF are written in decimal, 31 and 10.
  EXPECT_NE(text_of(6).find("\x01INTL 31:10/65535 2:5020/9\r"), std::string::npos);
}

TEST_F(GenerationRunTest, FailuresStopTheRunAndLeaveNoHalfMessage) {
  // An injected code of 1000 + n is told in the words of system error n: 1000 + 5 gives
  // "Input/output error". The cases with no progress line are those of the list, which is read
  // first. A missing template is told when the first message is made, after its line was shown.
  const struct {
    std::string what;
    std::function<void(TempDir&, Settings&, FakeFileSystem&)> arrange;
    std::uint16_t result;
    int progress_lines;
    std::set<std::string> left;
    std::string cause;  // "DIR/" stands for the netmail directory
  } cases[] = {
      {"list missing",
       [](TempDir& d, Settings& s, FakeFileSystem&) { s.addr_file = d.file("none.txt"); },
       generate_result::cannot_open_addr_file,
       0,
       {},
       "No such file or directory"},
      {"list read error",
       [](TempDir&, Settings&, FakeFileSystem& fs) { fs.fail(FsOp::read, 1, 5 + 1000); },
       generate_result::cannot_read_addr_file,
       0,
       {},
       "Input/output error"},
      {"netmail directory missing",
       [](TempDir& d, Settings& s, FakeFileSystem&) { s.netmail_path = d.file("none") + "/"; },
       generate_result::cannot_open_area,
       1,
       {},
       "No such file or directory"},
      {"netmail directory longer than an area keeps",
       [](TempDir& d, Settings& s, FakeFileSystem&) {
         // directory_cause looks at the length before it asks for the path, so this directory,
         // which does not exist, is told as too long and not as missing.
         s.netmail_path = d.file(std::string(120, 'n')) + "/";
       },
       generate_result::cannot_open_area,
       1,
       {},
       "File name too long"},
      {"template missing",
       [](TempDir& d, Settings& s, FakeFileSystem&) { s.mail_file = d.file("none.txt"); },
       generate_result::cannot_open_mail_file,
       1,
       {},
       "No such file or directory"},
      {"template is a directory",
       [](TempDir& d, Settings& s, FakeFileSystem&) {
         d.make_dir("tpl");
         s.mail_file = d.file("tpl");
       },
       generate_result::cannot_open_mail_file,
       1,
       {},
       "Is a directory"},
      {"number taken at the commit",
       [](TempDir& d, Settings&, FakeFileSystem& fs) {
         // 31998 leaves 31999 and 32000, just enough for the two recipients, so the count at the
         // start passes. The hook takes both when the first temporary file is made, and the commit
         // then finds no number. The mixed capitals take a number like any other spelling of the
         // extension.
         d.write("netmail/31998.MSG");
         fs.before_next(FsOp::make_unique, [&d] {
           d.write("netmail/31999.MSG");
           d.write("netmail/32000.mSg");
         });
       },
       generate_result::cannot_commit_message,
       1,
       {"31998.MSG", "31999.MSG", "32000.mSg"},
       ""},  // told by the message area: checked below
      {"disk full while the message is written",
       [](TempDir&, Settings&, FakeFileSystem& fs) { fs.short_writes(1, 3); },
       generate_result::cannot_commit_message,
       1,
       {},
       "DIR/: No space left on device"},
      {"no temporary file can be made",
       [](TempDir&, Settings&, FakeFileSystem& fs) { fs.fail(FsOp::make_unique, 1, 1000 + 30); },
       generate_result::cannot_commit_message,
       1,
       {},
       "DIR/: Read-only file system"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("netmail"));
    dir.write("mail.txt", "Hello\r\n");
    dir.write("list.txt", "One 1:2/3\r\nTwo 1:2/4\r\n");
    settings_.mail_file = dir.file("mail.txt");
    settings_.addr_file = dir.file("list.txt");
    settings_.netmail_path = dir.file("netmail") + "/";
    FakeFileSystem fake;
    // Comes after the files are written and the paths are set, so that a case can replace either.
    // The paths are set anew in each round because the case before may have changed one.
    c.arrange(dir, settings_, fake);
    ConsoleCapture out(false);
    const StepResult result = generate_messages(settings_, fake, clock_, out.console());
    EXPECT_EQ(result.code, c.result) << c.what;
    EXPECT_FALSE(result.stopped) << c.what;  // nothing was stored: the run starts afresh
    std::string cause = c.cause;
    // The path differs from round to round, so the table holds "DIR/" and its 4 characters are
    // replaced here.
    if (cause.starts_with("DIR/")) cause.replace(0, 4, settings_.netmail_path.text().str());
    if (c.cause.empty()) {
      // A number the area refuses: whatever its words, the directory is named.
      EXPECT_TRUE(result.cause.find(settings_.netmail_path.text().str()) != std::string::npos)
          << c.what << ": " << result.cause;
    } else {
      EXPECT_EQ(result.cause, cause) << c.what;
    }
    const std::string console = out.text();
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), c.progress_lines) << c.what;
    if (std::filesystem::exists(dir.file("netmail"))) {
      EXPECT_EQ(dir.names().count("netmail"), 1u);
      std::set<std::string> left;
      for (const auto& e : std::filesystem::directory_iterator(dir.file("netmail"))) {
        left.insert(e.path().filename().string());
      }
      EXPECT_EQ(left, c.left) << c.what;
    }
  }
}

TEST_F(GenerationRunTest, OthersMessagesStoredMidRunAreNumberedAbove) {
  dir_.write("list.txt", "One 1:2/3\r\nTwo 1:2/4\r\nThree 1:2/5\r\n");
  // Followed through the change reports, and read again for every message when the
  // directory cannot be watched.
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    // Numbering depends on what is in the directory, so both rounds have to start from an empty
    // one.
    std::filesystem::remove_all(netmail());
    std::filesystem::create_directory(netmail());
    FakeFileSystem fake;
    if (!watched) fake.fail(FsOp::watch, 1000, io_code::access_denied);
    // Another program stores 40.msg while pelm stores its first message: the second and
    // third take the numbers above it.
    fake.before_next(FsOp::rename, [&] { dir_.write("netmail/40.msg"); });
    ASSERT_EQ(run(fake), 0);
    // The first message still becomes 1.msg, since 40.msg does not collide with it. After that,
    // numbering goes on above the highest file, with 41 and 42, and 2 to 39 stay unused. Both ways
    // of learning about the directory must agree on this.
    EXPECT_EQ(messages(), (std::set<std::string>{"1.msg", "40.msg", "41.msg", "42.msg"}));
  }
}

TEST_F(GenerationRunTest, TemplateVanishingMidRunKeepsEarlierMessages) {
  dir_.write("list.txt", "One 1:2/3\r\nTwo 1:2/4\r\nThree 1:2/5\r\n");
  FakeFileSystem fake;
  // The template goes right before the second message is stored.
  int renames = 0;
  // A std::function declared ahead of its body, because the body has to name it: each rename sets
  // the hook for the next.
  std::function<void()> count_rename;
  count_rename = [&] {
    // The rename stores a finished message, whose text is already in the temporary file. Message 2
    // is therefore kept, and message 3 is the first to miss the template.
    if (++renames == 2) std::filesystem::remove(dir_.file("mail.txt"));
    fake.before_next(FsOp::rename, count_rename);
  };
  fake.before_next(FsOp::rename, count_rename);
  EXPECT_EQ(run(fake), generate_result::cannot_open_mail_file);
  EXPECT_EQ(messages(), (std::set<std::string>{"1.msg", "2.msg"}));
  // Three has a line but no message, because the line is printed before the template is opened for
  // it.
  EXPECT_EQ(out_.text(),
            "Generate message to One at address 1:2/3\n"
            "Generate message to Two at address 1:2/4\n"
            "Generate message to Three at address 1:2/5\n");
}

TEST_F(GenerationRunTest, ATemplateKeptForTheRunStillShowsEveryChange) {
  // A clock two minutes ahead: the template's times lie well back, so its lines are kept
  // while nothing touches it.
  const FixedClock clock(local_time_at(std::time(nullptr) + 120));
  // The run's current directory holds the template, named without a directory, as a sysop
  // names it.
  const auto old_cwd = std::filesystem::current_path();
  // The current directory belongs to the whole process, so the last step of the test puts it back.
  std::filesystem::current_path(dir_.path());
  // For a name without a slash, generate_messages asks the directory's change reports whether the
  // template was touched; a name with one is not followed that way.
  settings_.mail_file = "mail.txt";
  // run() will not do here: it passes the fixture's clock, which stands in 2024 and so behind the
  // template's file times.
  const auto run_with = [&](FakeFileSystem& fake) {
    return generate_messages(settings_, fake, clock, out_.console()).code;
  };
  dir_.write("list.txt", "One 1:2/3\r\nTwo 1:2/4\r\nThree 1:2/5\r\nFour 1:2/6\r\n");
  const std::string hello =
      "Hello\r \r--- FTN Pellmor 1.0 for DOS\r * Origin: Example origin (1:100/1.5)\r";

  {  // Untouched: read once, and no stat of it for every message.
    FakeFileSystem fake;
    ASSERT_EQ(run_with(fake), 0);
    // Starts at "Hello" to step over the FMPT and INTL lines in front of the text.
    EXPECT_EQ(text_of(4).substr(text_of(4).find("Hello")), hello);
    // Two more look at whether the template is the list, once for the run.
    EXPECT_LE(fake.calls(FsOp::stat), 4);
  }
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "rewritten");
    std::filesystem::remove_all(netmail());
    std::filesystem::create_directory(netmail());
    dir_.write("mail.txt", "Hello\r\n");
    FakeFileSystem fake;
    // Changed while the second message is stored, after its text was written: the third
    // is the first to show it.
    int renames = 0;
    std::function<void()> count_rename = [&] {
      if (++renames == 2) {
        if (deleted) {
          std::filesystem::remove(dir_.file("mail.txt"));
        } else {
          dir_.write("mail.txt", "Howdy\r\n");
        }
      }
      fake.before_next(FsOp::rename, count_rename);
    };
    fake.before_next(FsOp::rename, count_rename);
    // A deleted template stops the run at message 3 with two stored; a rewritten one lets all four
    // through. A run that kept its lines without noticing the change would return 0 in both
    // rounds.
    EXPECT_EQ(run_with(fake), deleted ? generate_result::cannot_open_mail_file : 0);
    EXPECT_EQ(text_of(2).substr(text_of(2).find("Hello")), hello);
    if (!deleted) {
      // The leading \r ends the INTL line and the " \r" belongs to the line before the tearline,
      // so Howdy has to be the entire text.
      EXPECT_NE(text_of(3).find("\rHowdy\r \r"), std::string::npos);
    }
    EXPECT_EQ(messages().size(), deleted ? 2u : 4u);
  }
  std::filesystem::current_path(old_cwd);
}

// Message 2 cannot be begun, so the commit fails with the area's status set. generate_messages
// then tries to open the area again, and since that is refused too, it returns cannot_open_area in
// place of cannot_commit_message.
TEST_F(GenerationRunTest, NetmailDirectoryVanishingMidRunIsToldAsSuch) {
  dir_.write("list.txt", "One 1:2/3\r\nTwo 1:2/4\r\nThree 1:2/5\r\n");
  FakeFileSystem fake;
  // The directory goes after the first message is stored, before the second is begun.
  fake.before_next(FsOp::make_unique, [&] {
    fake.before_next(FsOp::make_unique, [&] { std::filesystem::remove_all(netmail()); });
  });
  const StepResult result = generate_messages(settings_, fake, clock_, out_.console());
  EXPECT_EQ(result.code, generate_result::cannot_open_area);
  EXPECT_EQ(result.cause, "No such file or directory");
  EXPECT_EQ(out_.text(),
            "Generate message to One at address 1:2/3\n"
            "Generate message to Two at address 1:2/4\n");
}

// The run stores in the directory its netmail path led to when it began: re-pointing a
// symbolic link to another netmail directory (38 messages of its own) and renaming the
// first one, while the run goes on, neither sends messages there nor holds a number twice.
TEST_F(GenerationRunTest, TheNetmailDirectoryIsKeptWhenItsPathIsRePointedMidRun) {
  dir_.write("list.txt", "One 1:2/3\r\nTwo 1:2/4\r\nThree 1:2/5\r\nFour 1:2/6\r\n");
  dir_.make_dir("other");
  // With 38 files there, a message sent to this directory by mistake would show up as a 39th file
  // in the final comparison.
  for (int n = 1; n <= 38; ++n) dir_.write("other/" + std::to_string(n) + ".msg", "theirs");
  dir_.make_link("netmail", "link");
  settings_.netmail_path = dir_.file("link") + "/";
  FakeFileSystem fake;
  int renames = 0;
  // Counts the renames that the run makes through the fake file system: the second stores message
  // 2, the third message 3. The std::filesystem::rename in here goes past the fake and is not
  // counted.
  std::function<void()> count_rename = [&] {
    ++renames;
    if (renames == 2) {  // after the first message
      std::filesystem::remove(dir_.file("link"));
      dir_.make_link("other", "link");
    } else if (renames == 3) {
      std::filesystem::rename(netmail(), dir_.file("moved"));
    }
    fake.before_next(FsOp::rename, count_rename);
  };
  fake.before_next(FsOp::rename, count_rename);
  ASSERT_EQ(run(fake), 0);
  std::set<std::string> moved, other;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.file("moved"))) {
    moved.insert(entry.path().filename().string());
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir_.file("other"))) {
    other.insert(entry.path().filename().string());
    EXPECT_EQ(dir_.read("other/" + entry.path().filename().string()), "theirs");
  }
  // No gap and no jump to 39: the run went on numbering by the directory it had opened, after the
  // link led elsewhere and after the directory itself was renamed.
  EXPECT_EQ(moved, (std::set<std::string>{"1.msg", "2.msg", "3.msg", "4.msg"}));
  EXPECT_EQ(other.size(), 38u);
  EXPECT_EQ(dir_.read("moved/4.msg").substr(36, 4), "Four");
}

TEST_F(GenerationRunTest, TemplateReadErrorIsReported) {
  dir_.write("list.txt", "One 1:2/3\r\n");
  // Opens: the list, the template's check before the first message, the template for the
  // first message. The first read after the chosen open fails.
  for (const int failing_open : {2, 3}) {
    FakeFileSystem fake;
    ConsoleCapture out(false);
    int opens = 0;
    std::function<void()> count_open;
    // Counts opens up to the chosen one, which arms the read failure and does not set the hook
    // again. The list has been read before the template is opened, so the failing read is one of
    // the template.
    count_open = [&] {
      if (++opens == failing_open) {
        fake.fail(FsOp::read, 1, 1000 + 5);
      } else {
        fake.before_next(FsOp::open, count_open);
      }
    };
    fake.before_next(FsOp::open, count_open);
    EXPECT_EQ(generate_messages(settings_, fake, clock_, out.console()).code,
              generate_result::cannot_read_mail_file)
        << failing_open;
    // A failure in the check comes before any output; one in the reading for the first message
    // comes after its progress line.
    EXPECT_EQ(out.text(), failing_open == 2 ? "" : "Generate message to One at address 1:2/3\n");
    EXPECT_TRUE(messages().empty());
  }
}

// A list of `count` recipients, one to a line.
std::string list_of(int count) {
  std::string list;
  for (int i = 1; i <= count; ++i)
    list += "R" + std::to_string(i) + " 1:2/" + std::to_string(i) + "\n";
  return list;
}

TEST_F(GenerationRunTest, AListLongerThanTheFreeNumbersIsRefusedBeforeAnyMessage) {
  const struct {
    const char* what;
    std::vector<std::string> present;  // a trailing '/' makes a directory
    bool high_water;
    int recipients;
    std::size_t from_line;
    std::string refusal;  // empty: the run goes ahead
  } cases[] = {
      {"an empty directory hands out 1 to 32000",
       {},
       false,
       32001,
       0,
       "32,001 recipients, but only 32,000 free message numbers"},
      {"high water keeps 1",
       {},
       true,
       32000,
       0,
       "32,000 recipients, but only 31,999 free message numbers"},
      {"numbers above the highest message",
       {"31990.MSG"},
       false,
       11,
       0,
       "11 recipients, but only 10 free message numbers"},
      {"exactly as many", {"31990.MSG"}, false, 10, 0, ""},
      {"an entry under a number takes it",
       {"31990.MSG", "31995.msg/"},
       false,
       10,
       0,
       "10 recipients, but only 9 free message numbers"},
      {"only the recipients from the starting line count", {"31990.MSG"}, false, 12, 3, ""},
  };
  for (const auto& c : cases) {
    // A dry run counts the numbers through the same function, so it has to refuse in the same
    // words.
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dry_run ? ", dry run" : ""));
      // Clears what the round before stored; its ten messages would otherwise use up the numbers
      // this round counts on.
      std::filesystem::remove_all(netmail());
      std::filesystem::create_directory(netmail());
      for (const std::string& name : c.present) {
        name.back() == '/' ? dir_.make_dir("netmail/" + name.substr(0, name.size() - 1))
                           : dir_.write("netmail/" + name);
      }
      dir_.write("list.txt", list_of(c.recipients));
      settings_.high_water = c.high_water;
      settings_.from_line = c.from_line;
      settings_.dry_run = dry_run;
      ConsoleCapture out(false);
      const StepResult result = generate_messages(settings_, posix_, clock_, out.console());
      if (c.refusal.empty()) {
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(out.errors(), "");
        // Both accepted cases have ten recipients, the last one because two of its twelve lines
        // are passed over. A dry run adds no file.
        EXPECT_EQ(messages().size(), dry_run ? c.present.size() : c.present.size() + 10);
      } else {
        EXPECT_EQ(result.code, generate_result::too_few_numbers);
        EXPECT_EQ(out.errors(), settings_.addr_file.str() + ": " + c.refusal + " in " +
                                    settings_.netmail_path.text().str() + "\n");
        EXPECT_EQ(out.text(), "");  // not one progress line
        EXPECT_EQ(messages().size(), c.present.size());
      }
    }
  }
}

// Runs `action` right before message `n` (from 1) is begun, while the object lives.
class BeforeMessage {
 public:
  // The hook holds a pointer to this object, and the object a reference to fs, so both have to
  // last until the run is over.
  BeforeMessage(FakeFileSystem& fs, int n, std::function<void()> action)
      : fs_(fs), n_(n), action_(std::move(action)) {
    arm();
  }

 private:
  void arm() {
    // Counts the temporary files, one being made for each message. With n = 3 the first two calls
    // set the hook again; the third runs the action and leaves it unset, so the action runs once.
    fs_.before_next(FsOp::make_unique, [this] { ++begun_ == n_ ? action_() : arm(); });
  }

  FakeFileSystem& fs_;
  int n_;
  std::function<void()> action_;
  int begun_ = 0;
};

TEST_F(GenerationRunTest, ARunStoppedMidwaySaysWhereToGoOnFromAndFromLineGoesOnThere) {
  // Blank lines count: the line numbers are those of the file.
  const std::string list = "One 1:2/3\r\n\r\nTwo 1:2/4\r\n   \r\nThree 1:2/5\r\nFour 1:2/6\r\n";
  // Each action strikes when message 3 is begun and two are stored. The reason for stopping
  // differs, but the stop point must be the same in all three cases.
  const struct {
    const char* what;
    std::vector<std::string> present;
    std::function<void(TempDir&, FakeFileSystem&)> at_third;  // before message 3 is begun
    std::uint16_t code;
  } cases[] = {
      {"a full disk",
       {},
       [](TempDir&, FakeFileSystem& fs) { fs.fail(FsOp::write, 1, io_code::disk_full); },
       generate_result::cannot_commit_message},
      {"the template gone",
       {},
       [](TempDir& d, FakeFileSystem&) { std::filesystem::remove(d.file("mail.txt")); },
       generate_result::cannot_open_mail_file},
      {"the last numbers taken by another program",
       {"31996.msg"},
       [](TempDir& d, FakeFileSystem&) {
         // 31996 leaves four numbers for four recipients, so the run starts. Messages 1 and 2 take
         // 31997 and 31998, and these two files take the rest before message 3 can be stored.
         d.write("netmail/31999.msg", "theirs");
         d.write("netmail/32000.MSG", "theirs");
       },
       generate_result::cannot_commit_message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir.file("netmail"));
    for (const std::string& name : c.present) dir.write("netmail/" + name, "theirs");
    dir.write("mail.txt", "Hello\r\n");
    dir.write("list.txt", list);
    // A copy, so that the fixture's own paths are still in place for the second half of the test.
    Settings settings = settings_;
    settings.mail_file = dir.file("mail.txt");
    settings.addr_file = dir.file("list.txt");
    settings.netmail_path = dir.file("netmail") + "/";
    FakeFileSystem fake;
    const BeforeMessage third(fake, 3, [&] { c.at_third(dir, fake); });
    ConsoleCapture out(false);
    const StepResult result = generate_messages(settings, fake, clock_, out.console());
    EXPECT_EQ(result.code, c.code);
    // ASSERT and not EXPECT, since the lines below look inside the stop point.
    ASSERT_TRUE(result.stopped);
    EXPECT_EQ(result.stopped->written, 2u);
    EXPECT_EQ(result.stopped->recipients, 4u);
    EXPECT_EQ(result.stopped->next_line, 5u);
  }

  // Going on from the line the stopped run named: the rest of the list, and only that.
  dir_.write("list.txt", list);
  FakeFileSystem fake;
  const BeforeMessage third(fake, 3, [&] { fake.fail(FsOp::write, 1, io_code::disk_full); });
  // Leaves 1.msg and 2.msg. The third message was never stored, so its number is still there for
  // the next run.
  ASSERT_EQ(run(fake), generate_result::cannot_commit_message);
  settings_.from_line = 5;
  ConsoleCapture out(false);
  EXPECT_EQ(generate_messages(settings_, posix_, clock_, out.console()).code, 0);
  EXPECT_EQ(out.text(),
            "Generate message to Three at address 1:2/5\n"
            "Generate message to Four at address 1:2/6\n");
  // The second run numbers on from the first: Three gets 3.msg and Four 4.msg, and nobody is
  // served twice.
  EXPECT_EQ(messages(), (std::set<std::string>{"1.msg", "2.msg", "3.msg", "4.msg"}));
  EXPECT_NE(text_of(3).find("1:2/5"), std::string::npos);
  EXPECT_NE(text_of(4).find("1:2/6"), std::string::npos);

  // A line after the last recipient: nothing to do, and that is said.
  settings_.from_line = 7;
  ConsoleCapture after(false);
  EXPECT_EQ(generate_messages(settings_, posix_, clock_, after.console()).code,
            generate_result::nothing_from_line);
  EXPECT_EQ(after.errors(), settings_.addr_file.str() + ": no recipients from line 7 on\n");
  EXPECT_EQ(messages().size(), 4u);
}

}  // namespace
}  // namespace pellmor
