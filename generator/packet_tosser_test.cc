// pelm's packet, tossed by a real tosser: CrashMail II imports the packet that PACKETS mode
// writes, and msgdump shows the imported messages as it shows those the netmail directory
// mode stores for the same list, template and time. Runs only where crashmail is installed
// (the Debian package crashmail).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files/posix_file_system.h"
#include "generator/generation_run.h"
#include "testing/console_capture.h"
#include "testing/crashmail_node.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::installed;
using test_support::read_file;
using test_support::run_program;

// msgdump's listing without what the storing side decides: the attribute line (Local and
// Kill/Sent are the tosser's business) and the message numbers (CrashMail keeps 1.msg).
std::string comparable(const std::string& listing) {
  std::istringstream in(listing);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (line.find("Attr") != std::string::npos || line.starts_with("Message ")) continue;
    kept += line + "\n";
  }
  return kept;
}

TEST(PacketTosserTest, TossedPacketShowsTheMessagesTheDirectoryModeStores) {
  if (!installed("crashmail")) {
    GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  }
  test_support::TempDir work;
  ASSERT_TRUE(test_support::make_crashmail_node(work));
  std::filesystem::create_directory(work.file("direct"));
  work.write("mail.txt", "Hello, @Name!\r\nNews of the month.\r\n");
  // The node itself and its point: CrashMail imports their netmail.
  work.write("list.txt", "Node_Keeper 2:5020/1\r\nPoint_Seven 2:5020/1.7\r\n");

  Settings settings;
  settings.mail_file = work.file("mail.txt");
  settings.addr_file = work.file("list.txt");
  settings.netmail_path = work.file("direct") + "/";
  settings.from_name = "Sender";
  settings.from_address = {2, 5020, 1, 0};
  settings.origin = "Example station";
  settings.subject = "Monthly news";
  settings.private_mail = true;
  settings.tzutc = true;
  PosixFileSystem fs;
  const FixedClock clock(LocalTime{2026, 12, 17, 11, 30, 0});
  test_support::ConsoleCapture out(false);
  ASSERT_EQ(generate_messages(settings, fs, clock, out.console()).code, 0) << out.errors();
  settings.packets_dir = work.file("inbound") + "/";
  ASSERT_EQ(generate_messages(settings, fs, clock, out.console()).code, 0) << out.errors();

  const std::string log = work.file("output.log");
  ASSERT_EQ(run_program({"crashmail", "SETTINGS", work.file("crashmail.prefs"), "TOSS"}, log), 0)
      << read_file(log);
  EXPECT_TRUE(std::filesystem::is_empty(work.file("bad"))) << read_file(log);

  const std::string msgdump = std::string(PELLMOR_BINARY_DIR) + "/msgdump";
  std::vector<std::string> listings;
  for (const char* dir : {"direct", "netmail"}) {
    const std::string listing = work.file(std::string(dir) + ".txt");
    ASSERT_EQ(run_program({msgdump, "-a", work.file(dir)}, listing), 0) << read_file(listing);
    listings.push_back(comparable(read_file(listing)));
  }
  EXPECT_NE(listings[0].find("Point Seven"), std::string::npos) << listings[0];
  EXPECT_EQ(listings[1], listings[0]);
}

}  // namespace
}  // namespace pellmor
