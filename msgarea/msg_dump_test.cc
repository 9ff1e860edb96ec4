#include "msgarea/msg_dump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "files/posix_file_system.h"
#include "msgarea/msg_header.h"
#include "testing/stored_message.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::RawHeader;

const std::string kA = "\x01";
const std::string kCR = "\r";
const std::string kZero(1, '\0');

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class MsgDumpTest : public ::testing::Test {
 protected:
  Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = run_msgdump(args, fs_, out, err);
    return {status, out.str(), err.str()};
  }

  // The message the generator writes for one address line.
  void put_netmail(int number, const std::string& to = "Recipient Two") {
    RawHeader header;
    header.to = to;
    header.attributes = msg_attribute::local | msg_attribute::kill_sent;
    dir_.write(std::to_string(number) + ".msg",
               header.with_text(kA + "FMPT 5" + kCR + kA + "INTL 1:200/3 1:100/1" + kCR + "Hello" +
                                kCR + " " + kCR + "--- FTN Pellmor 1.0 for DOS" + kCR + kZero));
  }

  PosixFileSystem fs_;
  test_support::TempDir dir_;
};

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
                            "~ x\n"
                            "\n");
}

TEST_F(MsgDumpTest, AllLinesAtAWidth) {
  put_netmail(1);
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

  Outcome result = run({dir_.path(), "1", "9", "0001"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kMessageOne + kMessageOne);
  EXPECT_EQ(result.err, "Message 9 not found\n");

  result = run({"-t", "recipient_two", dir_.path()});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Message 1\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Message 2\n"), std::string::npos);
  EXPECT_NE(result.out.find("Message 4\n"), std::string::npos);

  // With numbers as well: those of them that the search finds.
  result = run({"-t", "Recipient_Two", dir_.path(), "4", "2", "3"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.find("Message 2\n"), std::string::npos);
  EXPECT_EQ(result.out.rfind("Message 4\n", 0), 0u);
  EXPECT_NE(result.out.find("Message 4\n"), std::string::npos);
  EXPECT_EQ(result.err, "Message 3 not found\n");
}

TEST_F(MsgDumpTest, ADirectoryThatCannotBeUsed) {
  const std::string missing = dir_.path() + "/none";
  for (const std::string& dir : {missing, missing + "/", dir_.path() + std::string(120, 'x')}) {
    const Outcome result = run({dir});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error accessing " + dir + "\n");
  }
  const Outcome empty = run({dir_.path()});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(MsgDumpTest, ACommandLineThatCannotBeUnderstood) {
  const std::vector<std::vector<std::string>> cases = {
      {},     {"-a"},        {"-w"},           {"-w", "0", "dir"}, {"-w", "wide", "dir"},
      {"-t"}, {"-x", "dir"}, {"dir", "seven"}, {"dir", "-3"},
  };
  for (const auto& args : cases) {
    const Outcome result = run(args);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Usage: msgdump [-w WIDTH] [-a] [-t NAME] DIR [NUMBER...]\n"),
              std::string::npos);
  }
  // "--" ends the options, so a directory may begin with "-".
  EXPECT_EQ(run({"--", "-a"}).err, "Error accessing -a\n");
}

}  // namespace
}  // namespace pellmor
