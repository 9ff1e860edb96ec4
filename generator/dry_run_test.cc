// What a dry run shows and checks: the settings, the sender, the subject and the first
// message whole, then every message with its number, and the failures a real run would
// meet before its first message.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "files/fake_file_system.h"
#include "files/posix_file_system.h"
#include "generator/generation_run.h"
#include "generator/result_codes.h"
#include "testing/console_capture.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::ConsoleCapture;
using test_support::TempDir;

// Gives each test a temporary directory with a template, a list, an empty netmail directory and a
// serial file, and Settings filled in by hand, so no pelm.cfg is read. A test changes the few
// settings it is about and calls generate_messages directly.
class DryRunTest : public ::testing::Test {
 protected:
  DryRunTest() {
    std::filesystem::create_directory(dir_.file("netmail"));
    settings_.mail_file = dir_.file("mail.txt");
    settings_.addr_file = dir_.file("list.txt");
    settings_.netmail_path = dir_.file("netmail") + "/";
    settings_.from_name = settings_.whole_from_name = "Sender One";
    // The last number, point 5, is what puts the FMPT line into the messages and the .5 into the
    // origin line.
    settings_.from_address = {1, 100, 1, 5};
    settings_.origin = settings_.whole_origin = "Example origin";
    settings_.subject = settings_.whole_subject = "Monthly news";
    settings_.config_path = "/etc/pellmor/pelm.cfg";
    settings_.msgid = true;
    settings_.msgid_sequence = dir_.file("msgid.seq");
    dir_.write("msgid.seq", "0000abcd\n");
    dir_.write("mail.txt", "Hello @Name,\r\n\r\nnews.\r\n");
    dir_.write("list.txt", "Recipient_Two 2:200/3\r\n\r\nThird 7\r\n");
  }

  // Returned as a set because a directory is listed in no fixed order.
  std::set<std::string> netmail() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.file("netmail"))) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  TempDir dir_;
  Settings settings_;
  PosixFileSystem posix_;
  FixedClock clock_{LocalTime{2024, 3, 7, 14, 5, 8}};
};

TEST_F(DryRunTest, ShowsTheFirstMessageAsTheRunStoresIt) {
  // Numbers 1 to 7 are taken, so the next message has to be 8.msg.
  for (int n = 1; n <= 7; ++n) dir_.write("netmail/" + std::to_string(n) + ".msg", "theirs");
  settings_.dry_run = true;
  ConsoleCapture out(false);
  ASSERT_EQ(generate_messages(settings_, posix_, clock_, out.console()).code, 0);
  // Each line is shown indented by two blanks, with the control byte 1 written as ^A. The line of
  // three blanks is therefore a stored line of one blank.
  const std::string text =
      "  ^AFMPT 5\n"
      "  ^AINTL 2:200/3 1:100/1\n"
      "  ^AMSGID: 1:100/1.5 0000abcd\n"
      "  Hello Recipient Two,\n"
      "  \n"
      "  news.\n"
      "   \n"
      "  --- FTN Pellmor 1.0 for DOS\n"
      "   * Origin: Example origin (1:100/1.5)\n";
  EXPECT_EQ(out.text(),
            "Settings: /etc/pellmor/pelm.cfg\n"
            "From: Sender One 1:100/1.5\n"
            "Subject: Monthly news\n"
            "First message, to Recipient Two at 2:200/3:\n" +
                text +
                "Would write 8.msg to Recipient Two at 2:200/3\n"
                "Would write 9.msg to Third at 1:100/7\n"
                "Would write 2 messages, 8.msg to 9.msg\n");
  EXPECT_EQ(out.errors(), "");
  EXPECT_EQ(netmail().size(), 7u);
  EXPECT_EQ(dir_.read("msgid.seq"), "0000abcd\n");  // no serial taken

  // The run stores exactly that text.
  settings_.dry_run = false;
  ConsoleCapture run(false);
  ASSERT_EQ(generate_messages(settings_, posix_, clock_, run.console()).code, 0);
  const std::string stored = dir_.read("netmail/8.msg");
  std::string expected;
  // Turns the screen text back into stored bytes: the indent goes, ^A becomes byte 1 and the
  // newline becomes a carriage return. "  ^AFMPT 5" thus ends up as byte 1, "FMPT 5" and a
  // carriage return.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at + 2, end - at - 2);
    if (line.starts_with("^A")) line.replace(0, 2, "\x01");
    expected += line + "\r";
    at = end + 1;
  }
  // The text follows a header of 190 bytes and ends with a zero byte. That byte is built by count,
  // since the literal "\0" would convert to an empty string.
  EXPECT_EQ(stored.substr(190), expected + std::string(1, '\0'));
}

TEST_F(DryRunTest, OneRecipientFromALaterLine) {
  settings_.dry_run = true;
  settings_.msgid = false;
  settings_.config_path.clear();  // nothing to name
  settings_.from_line = 3;
  ConsoleCapture out(false);
  ASSERT_EQ(generate_messages(settings_, posix_, clock_, out.console()).code, 0);
  EXPECT_EQ(out.text(),
            "From: Sender One 1:100/1.5\n"
            "Subject: Monthly news\n"
            "First message, to Third at 1:100/7:\n"
            "  ^AFMPT 5\n"
            "  ^AINTL 1:100/7 1:100/1\n"
            "  Hello Third,\n"
            "  \n"
            "  news.\n"
            "   \n"
            "  --- FTN Pellmor 1.0 for DOS\n"
            "   * Origin: Example origin (1:100/1.5)\n"
            "Would write 1.msg to Third at 1:100/7\n"
            "Would write 1 message, 1.msg\n");
}

TEST_F(DryRunTest, FailsWhereTheRunWouldFailAtItsFirstMessage) {
  settings_.dry_run = true;
  FakeFileSystem fake;
  // One call fails, with errno 30 plus 1000. The dry run can only meet this because it too tries
  // to create a file in the netmail directory.
  fake.fail(FsOp::make_unique, 1, 1000 + 30);  // a read-only file system
  ConsoleCapture out(false);
  const StepResult result = generate_messages(settings_, fake, clock_, out.console());
  EXPECT_EQ(result.code, generate_result::cannot_commit_message);
  EXPECT_EQ(result.cause, settings_.netmail_path.text().str() + ": Read-only file system");
  // The failure comes before any output, so not even the settings are shown.
  EXPECT_EQ(out.text(), "");

  // The real run fails there with the same words.
  settings_.dry_run = false;
  // Puts the serial file back to its starting value, so both runs begin from the same state.
  dir_.write("msgid.seq", "0000abcd\n");
  // The first instance was told to fail a single call, so the real run gets a new one with the
  // failure set again.
  FakeFileSystem again;
  again.fail(FsOp::make_unique, 1, 1000 + 30);
  ConsoleCapture run(false);
  EXPECT_EQ(generate_messages(settings_, again, clock_, run.console()).cause, result.cause);
  // Covers both runs: neither may leave a message or a temporary file behind.
  EXPECT_TRUE(netmail().empty());
}

}  // namespace
}  // namespace pellmor
