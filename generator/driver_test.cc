#include "generator/driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "generator/result_codes.h"
#include "generator/settings_printer.h"
#include "testing/console_capture.h"

namespace pellmor {
namespace {

using test_support::ConsoleCapture;

const std::string kBanner = "FTN Pellmor 1.0 for DOS\nCopyright (C) the Pellmor developers\n";
const std::string kColourBanner =
    "\x1b[97mFTN Pellmor 1.0 for DOS\nCopyright (C) the Pellmor developers\n\x1b[0m";

ConfigOpener config(std::string bytes) {
  return [bytes] { return std::make_unique<StringByteSource>(bytes); };
}

const std::string kConfig =
    "NETMAILPATH /var/spool/ftn/netmail\n"
    "KILLSENT no\n"
    "FROMNAME Node_Keeper\n"
    "FROMADDRESS 2:5020/1\n"
    "ORIGIN \"Example station\"\n";

// A generation run that answers with a chosen code and keeps what it was given.
struct StandIn {
  std::uint16_t code = 0;
  std::optional<Settings> seen;
  GenerateStep step() {
    return [this](const Settings& s) {
      seen = s;
      return code;
    };
  }
};

TEST(RunPelmTest, TurnsEveryGenerationResultIntoItsLineAndStatus) {
  const struct {
    std::uint16_t code;
    const char* line;  // without colours; empty for none
    int status;
  } cases[] = {
      {0, "", 0},
      {1001, "Error opening Addr.Lst", 1},
      {1002, "Error reading Addr.Lst", 1},
      {1003, "Error accessing /var/spool/ftn/netmail/", 1},
      {1004, "Error writing message", 1},
      {1005, "Error opening My_Mail.txt", 1},
      {1006, "Error reading My_Mail.txt", 1},
      {7, "", 1},  // a failure without a line of its own still fails
  };
  for (const auto& c : cases) {
    for (bool colour : {false, true}) {
      ConsoleCapture out(colour);
      StandIn generate;
      generate.code = c.code;
      const int status =
          run_pelm({"My_Mail.txt", "Addr.Lst"}, out.console(), config(kConfig), generate.step());
      EXPECT_EQ(status, c.status) << c.code;
      std::string expected = colour ? kColourBanner : kBanner;
      if (*c.line) {
        expected +=
            colour ? std::string("\x1b[91m") + c.line + "\x1b[0m\n" : std::string(c.line) + "\n";
      }
      EXPECT_EQ(out.text(), expected) << c.code;
    }
  }
}

TEST(RunPelmTest, CommandLineOverridesTheConfiguration) {
  ConsoleCapture out(false);
  StandIn generate;
  EXPECT_EQ(run_pelm({"tpl", "lst", "-ks", "-FA3:4/5.6", "Monthly_news"}, out.console(),
                     config(kConfig), generate.step()),
            kExitSuccess);
  ASSERT_TRUE(generate.seen);
  Settings expected;
  expected.mail_file = "tpl";
  expected.addr_file = "lst";
  expected.netmail_path = "/var/spool/ftn/netmail/";
  expected.kill_sent = true;
  expected.from_name = "Node Keeper";
  expected.from_address = {3, 4, 5, 6};
  expected.origin = "Example station";
  expected.subject = "Monthly news";
  EXPECT_EQ(describe(*generate.seen), describe(expected));
}

TEST(RunPelmTest, ConfigurationFailuresStopBeforeTheCommandLine) {
  const struct {
    const char* what;
    ConfigOpener open;
    std::string after_banner;
  } cases[] = {
      {"no file", [] { return std::unique_ptr<ByteSource>(); },
       "\x1b[91mError opening PELM.CFG\x1b[0m\n"},
      {"unreadable file",
       [] {
         struct Broken final : ByteSource {
           bool read(char*, std::size_t, std::size_t&) override { return false; }
         };
         return std::unique_ptr<ByteSource>(std::make_unique<Broken>());
       },
       "\x1b[91mError reading PELM.CFG\x1b[0m\n"},
      {"missing key", config("NETMAILPATH /m\n"),
       "Parameter KILLSENT must be defined in PELM.CFG\n"},
  };
  for (const auto& c : cases) {
    ConsoleCapture out(true);
    StandIn generate;
    // Even with too few arguments the configuration is told first, not the usage screen.
    EXPECT_EQ(run_pelm({}, out.console(), c.open, generate.step()), kExitFailure) << c.what;
    EXPECT_EQ(out.text() + out.errors(), kColourBanner + c.after_banner) << c.what;
    EXPECT_FALSE(generate.seen) << c.what;
  }
}

TEST(RunPelmTest, TooFewArgumentsShowTheUsageScreenAndSucceed) {
  ConsoleCapture out(false), usage(false);
  StandIn generate;
  EXPECT_EQ(run_pelm({"only_one"}, out.console(), config(kConfig), generate.step()), kExitSuccess);
  EXPECT_FALSE(generate.seen);
  show_usage(usage.console());
  EXPECT_EQ(out.text(), kBanner + usage.text());
}

}  // namespace
}  // namespace pellmor
