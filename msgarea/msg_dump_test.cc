/*
 * Runs run_msgdump on message directories and packets made for each test and compares the exit
 * status, the output and the errors with what is expected. The fixture owns a temporary directory
 * and a real file system; put_netmail or a RawHeader writes files there, and run returns what came
 * back as an Outcome. Tests that need a terminal charset, a failing file system or a failing
 * stream call run_msgdump directly instead. One test starts the built program through the shell,
 * since the locale, the real streams and the process's exit status lie outside run_msgdump.
 */
#include "msgarea/msg_dump.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "files/posix_file_system.h"
#include "ftn/charset.h"
#include "msgarea/display_charset.h"
#include "msgarea/msg_header.h"
#include "msgarea/sink_stream.h"
#include "packet/packed_message.h"
#include "packet/packet_header.h"
#include "testing/stored_message.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::RawHeader;

const std::string kA = "\x01";
const std::string kCR = "\r";
// Built from a count, because a std::string made from the literal "\0" would stop at the zero and
// come out empty.
const std::string kZero(1, '\0');

// What one run leaves behind; out and err are kept apart so that a test can tell on which stream a
// line came.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// GoogleTest makes a new fixture for every test, so each starts with a directory of its own and
// message numbers can be used again from test to test.
class MsgDumpTest : public ::testing::Test {
 protected:
  Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    // No terminal charset is passed, so the default applies and texts come out as stored; the
    // tests of conversion call run_msgdump themselves.
    const int status = run_msgdump(args, fs_, out, err);
    return {status, out.str(), err.str()};
  }

  // The message the generator writes for one address line.
  void put_netmail(int number, const std::string& to = "Recipient Two") {
    RawHeader header;
    header.to = to;
    header.attributes = msg_attribute::local | msg_attribute::kill_sent;
    // The header holds no point for the sender; the FMPT line supplies it, and a dump shows
    // 1:100/1.5. The file name is the bare number, 1.msg and not 0001.msg, because that is the
    // name a lookup by number opens.
    dir_.write(std::to_string(number) + ".msg",
               header.with_text(kA + "FMPT 5" + kCR + kA + "INTL 1:200/3 1:100/1" + kCR + "Hello" +
                                kCR + " " + kCR + "--- FTN Pellmor 1.0 for DOS" + kCR + kZero));
  }

  PosixFileSystem fs_;
  test_support::TempDir dir_;
};

// What put_netmail(1) gives without -a: both control lines are left out, though the point from
// FMPT is still in the address. Each text line stands after two blanks, so the stored line of one
// blank becomes three.
const std::string kMessageOne =
    "Message 1\n"
    "From: Sender One 1:100/1.5\n"
    "To: Recipient Two 1:200/3\n"
    "Subject: Test\n"
    "Date: 03-07-24 14:05\n"
    "Attributes: KillSent Local\n"
    "\n"
    "  Hello\n"
    "   \n"
    "  --- FTN Pellmor 1.0 for DOS\n"
    "\n";

TEST_F(MsgDumpTest, ShowsHeaderAndTextOfEveryMessage) {
  put_netmail(1);
  RawHeader plain;
  plain.from = "\x8F\xA5\xE2\xE0";  // code page 866, written as stored
  // A date text that cannot be read still gives a Date line, and neither the status nor err tells
  // of it.
  plain.date_time = "garbage";
  dir_.write("3.MSG", plain.with_text("a long line that wraps" + kCR + "x"));
  const Outcome result = run({dir_.path()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, kMessageOne +
                            "Message 3\n"
                            "From: \x8F\xA5\xE2\xE0 1:100/1\n"
                            "To: Recipient Two 1:200/3\n"
                            "Subject: Test\n"
                            "Date: 09-06-89 19:76\n"
                            "Attributes: none\n"
                            "\n"
                            "  a long line that wraps\n"
                            "  x\n"
                            "\n");
}

// A packet of two messages from 1:100/1.5, the first like message 1 above.
std::string sample_packet() {
  PacketHeader header;
  header.orig = NetAddress{1, 100, 1, 5};
  header.dest = NetAddress{1, 200, 3, 0};
  header.year = 2024;
  header.month = 3;
  header.day = 7;
  header.hour = 14;
  header.minute = 5;
  // Set so that a test can check that the dump says only "yes" and keeps the word itself out of
  // the output.
  header.password = "SECRET";
  const auto head = encode_packet_header(header);
  std::string packet(head.data(), head.size());
  PackedMessage message;
  message.orig_net = 100;
  message.orig_node = 1;
  message.dest_net = 200;
  message.dest_node = 3;
  message.attributes = msg_attribute::private_mail;
  message.date_text = "07 Mar 24  14:05:00";
  message.from_name = "Sender One";
  message.to_name = "Recipient Two";
  message.subject = "Test";
  // Takes 8 + 22 + 6 = 36 bytes, or 37 with the zero that ends it in the packet; the test of a
  // damaged packet counts on this size.
  message.text = kA + "FMPT 5" + kCR + kA + "INTL 1:200/3 1:100/1" + kCR + "Hello" + kCR;
  append_packed_message(packet, message);
  // Only the recipient and the subject change, so the second message keeps the sender, the date,
  // the addresses and the text length of the first.
  message.to_name = "Recipient Three";
  message.subject = "Second";
  append_packed_message(packet, message);
  return packet + std::string(kPacketEnd);
}

TEST_F(MsgDumpTest, APacketShowsItsHeaderAndItsMessagesAsStoredOnesAre) {
  dir_.write("0000abcd.pkt", sample_packet());
  const std::string header = "Packet " + dir_.file("0000abcd.pkt") +
                             "\n"
                             "From: 1:100/1.5\n"
                             "To: 1:200/3\n"
                             "Date: 2024-03-07 14:05:00\n"
                             "Password: yes\n"
                             "\n";
  const std::string first =
      "Message 1\n"
      "From: Sender One 1:100/1.5\n"
      "To: Recipient Two 1:200/3\n"
      "Subject: Test\n"
      "Date: 03-07-24 14:05\n"
      "Attributes: Private\n"
      "\n"
      "  Hello\n"
      "\n";
  Outcome result = run({dir_.file("0000abcd.pkt")});
  EXPECT_EQ(result.status, 0) << result.err;
  // Only the beginning is compared; the second message follows it and is checked by its first
  // lines below.
  EXPECT_EQ(result.out.substr(0, header.size() + first.size()), header + first);
  EXPECT_NE(result.out.find("Message 2\nFrom: Sender One 1:100/1.5\nTo: Recipient Three"),
            std::string::npos);
  EXPECT_EQ(result.out.find("SECRET"), std::string::npos);  // never the password

  // The missing 3 makes the status 1, but message 2 is still shown: one bad number does not hide
  // the others.
  result = run({dir_.file("0000abcd.pkt"), "2", "3"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.find("Message 1"), std::string::npos);
  EXPECT_NE(result.out.find("Subject: Second"), std::string::npos);
  EXPECT_EQ(result.err, "Message 3 not found\n");
}

TEST_F(MsgDumpTest, ADamagedPacketIsToldWithTheOffsetOfTheDamage) {
  const std::string packet = sample_packet();
  // Five bytes less takes away the closing word of two bytes and the last three bytes of the
  // second text, its ending zero among them, so that text has no end.
  dir_.write("cut.pkt", packet.substr(0, packet.size() - 5));
  Outcome result = run({dir_.file("cut.pkt")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("Message 1\n"), std::string::npos);  // what came before the damage
  // The second message's text: its 37 bytes and the closing word end the packet.
  const std::size_t second_text = packet.size() - 2 - 37;
  // The offset told is where the unfinished text starts, not where the file stops.
  EXPECT_EQ(result.err, dir_.file("cut.pkt") + " is damaged at offset " +
                            std::to_string(second_text) + ": text runs past the end\n");

  // Three bytes cannot hold a packet header, so the file is told to be no packet at all, and no
  // offset is given.
  dir_.write("short.pkt", "PKT");
  result = run({dir_.file("short.pkt")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            dir_.file("short.pkt") + " is not a packet: shorter than a packet header\n");
}

TEST_F(MsgDumpTest, AllLinesAtAWidth) {
  put_netmail(1);
  // The width counts the text but not the two columns before it, where "~" marks a line that goes
  // on below. "Pellmor 1.0 " with its trailing blank is exactly 12 and fits, while "--- FTN
  // Pellmor" would be 15 and is broken after "FTN ".
  const Outcome result = run({"-a", "-w", "12", dir_.path()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "Message 1\n"
            "From: Sender One 1:100/1.5\n"
            "To: Recipient Two 1:200/3\n"
            "Subject: Test\n"
            "Date: 03-07-24 14:05\n"
            "Attributes: KillSent Local\n"
            "\n"
            "  ^AFMPT 5\n"
            "~ ^AINTL \n"
            "~ 1:200/3 \n"
            "  1:100/1\n"
            "  Hello\n"
            "   \n"
            "~ --- FTN \n"
            "~ Pellmor 1.0 \n"
            "  for DOS\n"
            "\n");
}

TEST_F(MsgDumpTest, MessagesByNumberAndByRecipient) {
  put_netmail(1);
  put_netmail(2, "Somebody Else");
  put_netmail(4, "RECIPIENT TWO");

  // The word 0001 is read as the number 1, and a message asked for twice is shown twice, in the
  // order of the command line. The missing 9 sets the status without ending the run.
  Outcome result = run({dir_.path(), "1", "9", "0001"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kMessageOne + kMessageOne);
  EXPECT_EQ(result.err, "Message 9 not found\n");

  // The underscore stands for the blank in the name and letter case does not count, so messages 1
  // and 4 both match.
  result = run({"-t", "recipient_two", dir_.path()});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Message 1\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Message 2\n"), std::string::npos);
  EXPECT_NE(result.out.find("Message 4\n"), std::string::npos);

  // With numbers as well: those of them that the search finds.
  result = run({"-t", "Recipient_Two", dir_.path(), "4", "2", "3"});
  // Message 2 exists but is for somebody else, so it is passed over without a word; message 3 has
  // no file, which is an error and sets the status.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.find("Message 2\n"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so this asks whether out
  // begins with message 4.
  EXPECT_EQ(result.out.rfind("Message 4\n", 0), 0u);
  EXPECT_NE(result.out.find("Message 4\n"), std::string::npos);
  EXPECT_EQ(result.err, "Message 3 not found\n");
}

TEST_F(MsgDumpTest, TheListingShowsEveryMessageThatItsNumberShows) {
  put_netmail(2);
  // 31999 and 32000 lie on either side of the limit in message_file_number; the listing must show
  // messages beyond it too.
  put_netmail(31999);
  put_netmail(32000);
  put_netmail(70000);
  RawHeader header;
  dir_.write("12.MSG", header.with_text("upper case" + kCR + kZero));
  dir_.write("00007.msg", header.with_text(kZero));  // not the name that 7 opens
  dir_.write(".5.msg", header.with_text(kZero));     // hidden
  dir_.write("3.txt", header.with_text(kZero));

  // Collects the message numbers in the order shown. After the first heading only a "Message "
  // that begins a line counts, so the word inside a text line is not taken for one; the 8 skips
  // the word and its blank.
  auto numbers_in = [](const std::string& out) {
    std::vector<std::string> seen;
    for (std::size_t at = out.find("Message "); at != std::string::npos;
         at = out.find("\nMessage ", at + 1)) {
      const std::size_t from = out.find("Message ", at) + 8;
      seen.push_back(out.substr(from, out.find('\n', from) - from));
    }
    return seen;
  };
  const Outcome listing = run({dir_.path()});
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(listing.err, "");
  // The order is by number and not by name: compared as text, 12 would come before 2.
  const std::vector<std::string> listed = {"2", "12", "31999", "32000", "70000"};
  EXPECT_EQ(numbers_in(listing.out), listed);
  for (const std::string& number : listed) {
    EXPECT_EQ(run({dir_.path(), number}).status, 0) << number;
  }
  // The files that the listing leaves out are not found by number either: 5 is hidden, 7 has
  // leading zeros in its name and 3 has another extension.
  for (const std::string number : {"5", "7", "3"}) {
    EXPECT_EQ(run({dir_.path(), number}).err, "Message " + number + " not found\n");
  }
  // With -t the same messages are searched.
  put_netmail(32001, "Somebody Else");
  const Outcome search = run({"-t", "Somebody_Else", dir_.path()});
  EXPECT_EQ(numbers_in(search.out), std::vector<std::string>{"32001"});
}

TEST_F(MsgDumpTest, AFileShorterThanItsHeaderIsDamaged) {
  put_netmail(1);
  // Both this file and the next are shorter than the 190 bytes of a header; an empty file counts
  // as damaged, not as missing.
  dir_.write("2.msg", std::string(12, 'x'));
  dir_.write("3.msg", "");
  dir_.write("4.msg", RawHeader().with_text(""));  // a header and no text: not damaged

  // A damaged message does not end the listing: message 4 is still shown, and the status tells
  // that something went wrong.
  const Outcome listing = run({dir_.path()});
  EXPECT_EQ(listing.status, 1);
  EXPECT_EQ(listing.err, "Message 2 is damaged (12 bytes)\nMessage 3 is damaged (0 bytes)\n");
  EXPECT_EQ(listing.out.rfind(kMessageOne, 0), 0u);
  EXPECT_NE(listing.out.find("Message 4\n"), std::string::npos);

  // Nothing of a damaged message reaches out, not even its "Message 2" line.
  const Outcome one = run({dir_.path(), "2"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.out, "");
  EXPECT_EQ(one.err, "Message 2 is damaged (12 bytes)\n");
}

TEST_F(MsgDumpTest, EachMessageShowsItsOwnDateAndWholeLines) {
  RawHeader first;
  first.date_time = "01 Jan 99  10:00:00";
  dir_.write("1.msg", first.with_text("x" + kCR + kZero));
  RawHeader second;  // a blank at 4 and '-' at 3: the weekday form, whatever came before
  // Positions count from 1: the '-' is third and the blank fourth, so the day, month and year come
  // after the weekday. Message 1 uses the other form, so anything kept from one message to the
  // next would show in this date.
  second.date_time = "Mo- 07 Mar 24 02:05";
  dir_.write("2.msg", second.with_text(kA + "MSGID: 2:5020/1.5 1234abcd" + kCR + kA +
                                       "PID: Pellmor 1.0" + kCR + "Hello" + kCR + "no end"));
  // Both control lines are longer than the width of 10. They must be left out whole, with no
  // wrapped rest showing up as text, and the last line is shown although no carriage return ends
  // it.
  const Outcome result = run({"-w", "10", dir_.path()});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Date: 01-01-99 10:00\n"), std::string::npos);
  EXPECT_NE(result.out.find("Message 2\n"), std::string::npos);
  EXPECT_EQ(result.out.substr(result.out.find("Message 2\n")),
            "Message 2\n"
            "From: Sender One 1:100/1\n"
            "To: Recipient Two 1:200/3\n"
            "Subject: Test\n"
            "Date: 03-07-24 02:05\n"
            "Attributes: none\n"
            "\n"
            "  Hello\n"
            "  no end\n"
            "\n");
}

TEST_F(MsgDumpTest, ADirectoryThatCannotBeUsed) {
  const std::string missing = dir_.path() + "/none";
  dir_.write("file");
  const std::pair<std::string, std::string> cases[] = {
      {missing, "No such file or directory"},
      {missing + "/", "No such file or directory"},
      {dir_.file("file"), "Not a directory"},
      {dir_.file("file") + "/below", "Not a directory"},
      {dir_.path() + std::string(120, 'x'), "File name too long"},
  };
  // The error repeats the directory just as it was given, a trailing slash included, and then
  // tells the cause.
  for (const auto& [dir, cause] : cases) {
    const Outcome result = run({dir});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error accessing " + dir + ": " + cause + "\n");
  }
  // The directory holds only a file that is no message, which is no error: status 0 and nothing
  // written.
  const Outcome empty = run({dir_.path()});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(MsgDumpTest, ACommandLineThatCannotBeUnderstood) {
  // Covers a missing directory, options without their value, a width or number of 0, words that
  // are no number and an unknown option. Status 2 shows that the words are checked first, since a
  // directory that cannot be used gives 1.
  const std::vector<std::vector<std::string>> cases = {
      {},     {"-a"},        {"-w"},           {"-w", "0", "dir"}, {"-w", "wide", "dir"},
      {"-t"}, {"-x", "dir"}, {"dir", "seven"}, {"dir", "-3"},      {"dir", "0"},
  };
  for (const auto& args : cases) {
    const Outcome result = run(args);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Usage: msgdump [-w WIDTH] [-a] [-t NAME] DIR [NUMBER...]\n"),
              std::string::npos);
  }
  // "--" ends the options, so a directory may begin with "-".
  EXPECT_EQ(run({"--", "-a"}).err, "Error accessing -a: No such file or directory\n");
}

TEST_F(MsgDumpTest, HelpAndVersionAnywhere) {
  // Help wins over all the rest of the line: a directory and a number, an unknown option and a
  // width of 0 before it, and --version.
  const std::vector<std::vector<std::string>> help = {
      {"-h"},
      {"-?"},
      {"--help"},
      {dir_.path(), "1", "--help"},
      {"-x", "-w", "0", "-?"},
      {"--version", "-h"},
  };
  for (const auto& args : help) {
    const Outcome result = run(args);
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("\nUsage: msgdump [-w WIDTH] [-a] [-t NAME] DIR [NUMBER...]\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("--version"), std::string::npos);
  }
  // The directory x is not looked at once --version is found, so it need not exist.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"x", "--version"}}) {
    const Outcome result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "msgdump (Pellmor) 1.0\n");
    EXPECT_EQ(result.err, "");
  }
  // After "--" the words are directories and numbers.
  EXPECT_EQ(run({"--", "-h"}).err, "Error accessing -h: No such file or directory\n");
}

TEST_F(MsgDumpTest, FailuresOfTheSystemNameTheirCause) {
  put_netmail(1);
  FakeFileSystem fake;
  std::ostringstream out, err;
  // A listing that fails gives an error naming the directory; an open that fails, further down,
  // gives one naming the message and its file.
  fake.fail(FsOp::list_dir, 1000, io_code::access_denied);
  EXPECT_EQ(run_msgdump({dir_.path()}, fake, out, err), 1);
  EXPECT_EQ(err.str(), "Error accessing " + dir_.path() + ": Permission denied\n");
  EXPECT_EQ(out.str(), "");

  // Takes the listing's failure back, so that the error of the second run can come only from the
  // open.
  fake.fail(FsOp::list_dir, 0, 0);
  fake.fail(FsOp::open, 1000, io_code::access_denied);
  // Only err is emptied between the runs; out is not, so the last check covers both of them.
  err.str("");
  EXPECT_EQ(run_msgdump({dir_.path(), "1"}, fake, out, err), 1);
  EXPECT_EQ(err.str(), "Error reading message 1: " + dir_.file("1.msg") + ": Permission denied\n");
  EXPECT_EQ(out.str(), "");
}

// Bytes of code page 866, and the same letters in UTF-8.
const std::string kIvan866 = "\x88\xA2\xA0\xAD";
const std::string kNews866 = "\x8D\xAE\xA2\xAE\xE1\xE2\xA8";
const std::string kHello866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
// The CHRS control line names the charset of the text after it, and the conversion depends on that
// line.
const std::string kCp866Text = kA + "CHRS: CP866 2" + kCR + kHello866 + ", " + kIvan866 + "!" + kCR;

// A message that names its charset is shown in the terminal's; one that names none, one
// in the terminal's charset already, and any under --raw are shown as stored.
TEST_F(MsgDumpTest, TextsAreShownInTheTerminalsCharset) {
  RawHeader header;
  header.from = kIvan866;
  // The header has no charset field of its own; the CHRS line in the text decides for the names
  // and the subject as well.
  header.subject = kNews866;
  dir_.write("1.msg", header.with_text(kCp866Text + kZero));
  dir_.write("2.msg", header.with_text(kHello866 + kCR + kZero));
  const std::optional<Charset> utf8 = find_message_charset("UTF-8");
  const std::optional<Charset> cp866 = find_message_charset("CP866");

  auto dump = [&](std::vector<std::string> args, const std::optional<Charset>& terminal) {
    std::ostringstream out, err;
    EXPECT_EQ(run_msgdump(args, fs_, out, err, terminal), 0);
    EXPECT_EQ(err.str(), "");
    return out.str();
  };
  auto message = [](const std::string& from, const std::string& subject, const std::string& text) {
    return "Message 1\nFrom: " + from + " 1:100/1\nTo: Recipient Two 1:200/3\nSubject: " + subject +
           "\nDate: 03-07-24 14:05\nAttributes: none\n\n" + text + "\n";
  };
  // The letters are converted, but the CHRS line itself is not rewritten and still says CP866.
  EXPECT_EQ(dump({"-a", dir_.path(), "1"}, utf8),
            message("Иван", "Новости", "  ^ACHRS: CP866 2\n  Привет, Иван!\n"));
  const std::string stored =
      message(kIvan866, kNews866, "  ^ACHRS: CP866 2\n  " + kHello866 + ", " + kIvan866 + "!\n");
  EXPECT_EQ(dump({"-a", "--raw", dir_.path(), "1"}, utf8), stored);
  EXPECT_EQ(dump({"-a", dir_.path(), "1"}, cp866), stored);
  EXPECT_EQ(dump({"-a", dir_.path(), "1"}, std::nullopt), stored);
  EXPECT_NE(dump({dir_.path(), "2"}, utf8).find("\n  " + kHello866 + "\n"), std::string::npos);
}

// Wrapping counts characters: a message in UTF-8 wraps at the width whatever its letters
// take, converted or not; one in code page 866 wraps at the same places once converted.
TEST_F(MsgDumpTest, TheWidthCountsCharacters) {
  // The first word with its comma and blank is 8 characters but 14 bytes in UTF-8, so at a width
  // of 8 it fits on one line only when characters are counted. "Иван! " with 6 and "Новости" with
  // 7 cannot share a line.
  const std::string text = "Привет, Иван! Новости";
  dir_.write("1.msg", RawHeader().with_text(kA + "CHRS: UTF-8 4" + kCR + text + kCR + kZero));
  dir_.write("2.msg", RawHeader().with_text(kCp866Text + kZero));
  struct Case {
    std::string number;
    std::optional<Charset> terminal;
    std::string lines;
  };
  // In the second case there is no terminal charset and the bytes stay as they are, yet characters
  // are still counted, because the message itself names UTF-8.
  const Case cases[] = {
      {"1", find_message_charset("UTF-8"), "~ Привет, \n~ Иван! \n  Новости\n"},
      {"1", std::nullopt, "~ Привет, \n~ Иван! \n  Новости\n"},
      {"1", find_message_charset("CP866"),
       "~ " + kHello866 + ", \n~ " + kIvan866 + "! \n  " + kNews866 + "\n"},
      {"2", find_message_charset("UTF-8"), "~ Привет, \n  Иван!\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(run_msgdump({"-w", "8", dir_.path(), c.number}, fs_, out, err, c.terminal), 0);
    const std::string shown = out.str();
    // The first empty line ends the header lines, so cutting after it leaves only the text; the
    // "\n" added here is the empty line that closes a message.
    EXPECT_EQ(shown.substr(shown.find("\n\n") + 2), c.lines + "\n") << c.number;
  }
}

TEST(TerminalCharsetTest, TheLocalesCharsetUnlessItIsAscii) {
  EXPECT_EQ(terminal_charset("UTF-8"), find_message_charset("UTF-8"));
  EXPECT_EQ(terminal_charset("KOI8-R"), find_message_charset("KOI8-R"));
  // This is glibc's name for the charset of the C locale, so under that locale texts are shown as
  // stored.
  EXPECT_EQ(terminal_charset("ANSI_X3.4-1968"), std::nullopt);
  EXPECT_EQ(terminal_charset("ASCII"), std::nullopt);
  // An unknown name is no error; it gives the same empty result as ASCII.
  EXPECT_EQ(terminal_charset("no such charset"), std::nullopt);
}

// The program itself: messages on standard output, errors on standard error.
TEST_F(MsgDumpTest, TheProgramSeparatesItsStreams) {
  put_netmail(1);
  const std::string program = std::string(PELLMOR_BINARY_DIR) + "/msgdump";
  auto run_program_in = [&](const std::string& locale, const std::string& args) {
    // LC_ALL overrides the other locale settings, so those of the caller do not matter. The paths
    // stand unquoted in the command and must hold no blanks.
    const std::string command = "LC_ALL=" + locale + " " + program + " " + args + " >" +
                                dir_.file("out") + " 2>" + dir_.file("err") + " </dev/null";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status that has to be decoded first; -1 stands for a program that
    // did not exit normally and matches no status expected here.
    return std::tuple{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir_.read("out"), dir_.read("err")};
  };
  auto run_program = [&](const std::string& args) { return run_program_in("C", args); };
  EXPECT_EQ(run_program("--version"),
            std::tuple(0, std::string("msgdump (Pellmor) 1.0\n"), std::string()));
  EXPECT_EQ(run_program(dir_.path() + " 1"), std::tuple(0, kMessageOne, std::string()));
  EXPECT_EQ(run_program(dir_.path() + " 1 2"),
            std::tuple(1, kMessageOne, std::string("Message 2 not found\n")));
  // The line that names the mistake comes before the usage, and both go to standard error.
  EXPECT_EQ(run_program("-w"), std::tuple(2, std::string(),
                                          std::string("Option -w needs a value\nUsage: msgdump [-w "
                                                      "WIDTH] [-a] [-t NAME] DIR [NUMBER...]\n")));
  // The locale's charset is the terminal's; the C locale's shows the bytes as stored.
  dir_.write("2.msg", RawHeader().with_text(kCp866Text + kZero));
  // At a width of 9 both locales break at the same place: the first word with its comma and blank
  // is 8 characters when converted and 8 bytes in code page 866, and the next word does not fit
  // after it.
  for (const auto& [locale, lines] :
       {std::pair<std::string, std::string>{"C.UTF-8", "~ Привет, \n  Иван!\n\n"},
        {"C", "~ " + kHello866 + ", \n  " + kIvan866 + "!\n\n"}}) {
    const auto [status, out, err] = run_program_in(locale, "-w 9 " + dir_.path() + " 2");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.substr(out.find("\n\n") + 2), lines) << locale;
  }
  // Output that cannot be written is no success, whatever was asked for.
  for (const std::string& args : {dir_.path() + " 1", dir_.path(), std::string("--version")}) {
    // On Linux every write to /dev/full fails for lack of space. Output as short as the version
    // can wait in a buffer, so the status is right only if the program flushes before it settles
    // on one.
    const std::string command =
        program + " " + args + " >/dev/full 2>" + dir_.file("err") + " </dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << args;
    EXPECT_EQ(dir_.read("err"), "Fatal I/O error: No space left on device\n") << args;
  }
}

// A write that fails ends the listing: nothing more is read or shown, and the cause is told.
TEST_F(MsgDumpTest, OutputThatCannotBeWrittenIsAFatalError) {
  for (int number = 1; number <= 3; ++number) put_netmail(number);
  dir_.write("4.msg", "short");
  // Refuses every write and counts the attempts, so that the test can tell whether writing went on
  // after the failure.
  struct FullDisk final : ByteSink {
    bool write(const char*, std::size_t) override {
      ++calls;
      return false;
    }
    int calls = 0;
  } full;
  // The function supplies the cause that the error line ends with.
  SinkStream out(full, [] { return std::string("No space left on device"); });
  std::ostringstream err;
  // Enough messages to fill the stream's buffer before the end of the listing.
  for (int number = 5; number < 1000; ++number) put_netmail(number);
  dir_.write("1000.msg", "short");  // never reached
  // Message 4 is still told as damaged, because it comes before the output has filled the buffer.
  // Message 1000 is damaged too, and its absence from err shows that the listing stopped at the
  // failed write.
  EXPECT_EQ(run_msgdump({dir_.path()}, fs_, out, err), 2);
  EXPECT_EQ(err.str(),
            "Message 4 is damaged (5 bytes)\nFatal I/O error: No space left on device\n");
  // A single attempt: once a write has failed, the rest of the buffer is not tried again before
  // run_msgdump returns.
  EXPECT_EQ(full.calls, 1);

  // Any other stream that fails is reported too.
  std::ostream broken(nullptr);
  err.str("");
  // An ostream without a buffer is in a failed state from the start. It is no SinkStream and keeps
  // no cause, so a general one is told.
  EXPECT_EQ(run_msgdump({"--version"}, fs_, broken, err), 2);
  EXPECT_EQ(err.str(), "Fatal I/O error: Input/output error\n");
}

}  // namespace
}  // namespace pellmor
