/*
 * Calls run_pelm with a captured console, an opener that serves configuration text from memory and
 * a generation step that returns a preset result. The tests compare exit status, normal output and
 * error output, and look at the Settings that reached the step, or at whether it was reached.
 * Together they fix the order of a run: the version and usage words and a bad --from-line end it
 * before the configuration is opened, a configuration failure ends it before generation, and the
 * step's result decides the closing line.
 */
#include "generator/driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "files/io_state.h"
#include "generator/result_codes.h"
#include "generator/settings_printer.h"
#include "testing/console_capture.h"

namespace pellmor {
namespace {

using test_support::ConsoleCapture;

const std::string kBanner = "FTN Pellmor 1.0 for DOS\nCopyright (C) the Pellmor developers\n";
// The colour is set once before the first line and reset after the last newline, so the two lines
// share one pair of codes. Error lines differ: their reset stands before the newline.
const std::string kColourBanner =
    "\x1b[97mFTN Pellmor 1.0 for DOS\nCopyright (C) the Pellmor developers\n\x1b[0m";

// An opener that finds `bytes` as ./pelm.cfg; `asked` counts the calls and keeps the name
// that --config gave.
struct ConfigStandIn {
  explicit ConfigStandIn(std::string config) : bytes(std::move(config)) {}
  std::string bytes;
  int calls = 0;
  std::string named;
  // The returned function keeps a pointer to this object, so the object must outlive the run_pelm
  // call. The counters are read back from it afterwards.
  ConfigOpener opener() {
    return [this](std::string_view name) {
      ++calls;
      named = std::string(name);
      ConfigFile file;
      file.path = "pelm.cfg";
      file.source = std::make_unique<StringByteSource>(bytes);
      return file;
    };
  }
};

// Unlike ConfigStandIn::opener, the function holds its own copy of the text, so it can sit in a
// table of cases or be passed as a temporary.
ConfigOpener config(std::string bytes) {
  return [bytes](std::string_view) {
    ConfigFile file;
    file.path = "pelm.cfg";
    file.source = std::make_unique<StringByteSource>(bytes);
    return file;
  };
}

// The values reach Settings changed: the underscore in Node_Keeper becomes a blank and the netmail
// path gains a closing slash. MSGID is absent, so a test that needs it appends its own line.
const std::string kConfig =
    "NETMAILPATH /var/spool/ftn/netmail\n"
    "KILLSENT no\n"
    "FROMNAME Node_Keeper\n"
    "FROMADDRESS 2:5020/1\n"
    "ORIGIN \"Example station\"\n";

// A generation run that answers with a chosen result and keeps what it was given.
struct StandIn {
  // Tests that leave this untouched expect kExitSuccess, so a default StepResult has to count as a
  // finished run.
  StepResult result;
  // Stays empty until the step is called, which makes it the proof of whether a run got as far as
  // generation.
  std::optional<Settings> seen;
  GenerateStep step() {
    return [this](const Settings& s) {
      seen = s;
      return result;
    };
  }
};

// The name in a line depends on the code: the list for 1001 and 1002, the netmail directory for
// 1003, the template for 1005 and 1006. For 1004 the line adds no name, so the cause has to bring
// the path itself.
TEST(RunPelmTest, TurnsEveryGenerationResultIntoItsLineAndStatus) {
  const std::string full = "/var/spool/ftn/netmail/: No space left on device";
  const struct {
    std::uint16_t code;
    std::string cause;
    std::string line;  // without colours; empty for none
    int status;
  } cases[] = {
      {0, "", "", 0},
      {1001, "No such file or directory", "Error opening Addr.Lst: No such file or directory", 1},
      {1002, "Input/output error", "Error reading Addr.Lst: Input/output error", 1},
      {1003, "Not a directory", "Error accessing /var/spool/ftn/netmail/: Not a directory", 1},
      {1004, full, "Error writing message: " + full, 1},
      {1004, "no free message number in /var/spool/ftn/netmail/",
       "Error writing message: no free message number in /var/spool/ftn/netmail/", 1},
      {1005, "Is a directory", "Error opening My_Mail.txt: Is a directory", 1},
      {1006, "Input/output error", "Error reading My_Mail.txt: Input/output error", 1},
      {1004, "", "Error writing message", 1},  // no cause known: the line alone
      {1007, "", "", 1},                       // the run has written its lines itself
  };
  for (const auto& c : cases) {
    for (bool colour : {false, true}) {
      ConsoleCapture out(colour);
      StandIn generate;
      generate.result = {c.code, c.cause};
      const int status =
          run_pelm({"My_Mail.txt", "Addr.Lst"}, out.console(), config(kConfig), generate.step());
      EXPECT_EQ(status, c.status) << c.code;
      EXPECT_EQ(out.text(), colour ? kColourBanner : kBanner) << c.code;
      std::string expected;
      // An empty line means that nothing at all may reach the error stream, not even a newline or
      // a colour code.
      if (!c.line.empty()) expected = colour ? "\x1b[91m" + c.line + "\x1b[0m\n" : c.line + "\n";
      EXPECT_EQ(out.errors(), expected) << c.code;
    }
  }
}

TEST(RunPelmTest, ARunStoppedMidwayEndsWithWhereItStopped) {
  const struct {
    std::uint16_t code;
    std::string cause;
    std::string errors;
  } cases[] = {
      {1004, "/n/: No space left on device",
       "Error writing message: /n/: No space left on device\n"},
      {1009, "", ""},  // the run has told the failure itself
  };
  for (const auto& c : cases) {
    ConsoleCapture out(false);
    StandIn generate;
    // The three numbers are the recipients done, the recipients in all and the list line to go on
    // from. They are printed with a comma between thousands, so 29661 appears as 29,661.
    generate.result = {c.code, c.cause, StepResult::StopPoint{1204, 29661, 1205}};
    EXPECT_EQ(run_pelm({"tpl", "all.lst"}, out.console(), config(kConfig), generate.step()),
              kExitFailure);
    EXPECT_EQ(out.text(), kBanner);
    EXPECT_EQ(
        out.errors(),
        c.errors + "Stopped after 1,204 of 29,661 recipients; the next is line 1,205 of all.lst\n");
  }
}

TEST(RunPelmTest, FromLineTakesALineNumberAndRefusesAnythingElse) {
  const struct {
    std::vector<Text> args;
    // 0 stands for a command line without --from-line, which is why 0 is refused when it is typed.
    // Leading zeros don't change the base: 0012 gives 12.
    std::size_t from_line;
  } good[] = {
      {{"tpl", "lst"}, 0},
      {{"tpl", "--from-line=1205", "lst"}, 1205},  // the word is no file name
      {{"tpl", "lst", "--from-line=0012"}, 12},
      {{"--from-line=3", "tpl", "lst", "--from-line=7"}, 7},  // the last one given
  };
  for (const auto& c : good) {
    ConsoleCapture out(false);
    StandIn generate;
    EXPECT_EQ(run_pelm(c.args, out.console(), config(kConfig), generate.step()), kExitSuccess);
    ASSERT_TRUE(generate.seen);
    EXPECT_EQ(generate.seen->addr_file, "lst");
    EXPECT_EQ(generate.seen->from_line, c.from_line);
  }
  // Started from the first line instead, a mistyped number would send the list again.
  for (const std::string bad : {"", "0", "-5", "12x", "1,205", " 12", "99999999999999999999"}) {
    // Among the refused values are 1,205, the very form in which the stop line prints a number,
    // and twenty nines, which don't fit in 64 bits. Neither may be cut down to a usable number.
    ConsoleCapture out(false);
    ConfigStandIn config_file(kConfig);
    StandIn generate;
    EXPECT_EQ(run_pelm({"tpl", "lst", "--from-line=" + bad}, out.console(), config_file.opener(),
                       generate.step()),
              kExitFailure)
        << bad;
    EXPECT_EQ(out.errors(), "Bad line number in --from-line: \"" + bad + "\"\n");
    EXPECT_FALSE(generate.seen) << bad;
    // The word is checked before pelm.cfg is opened, so a mistyped number is reported even where
    // the configuration is broken too.
    EXPECT_EQ(config_file.calls, 0) << bad;
  }
}

TEST(RunPelmTest, CommandLineOverridesTheConfiguration) {
  ConsoleCapture out(false);
  StandIn generate;
  // -ks turns on what KILLSENT no had turned off, and -FA, with its value attached, replaces the
  // whole address 2:5020/1. The third plain word is the subject, with its underscore turned into a
  // blank.
  EXPECT_EQ(run_pelm({"tpl", "lst", "-ks", "-FA3:4/5.6", "Monthly_news"}, out.console(),
                     config(kConfig), generate.step()),
            kExitSuccess);
  ASSERT_TRUE(generate.seen);
  // Starts from the defaults, so a field that describe shows and that isn't set below must have
  // kept its default in the run.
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

TEST(RunPelmTest, DryRunIsNoFileNameAndReachesTheRunWithTheOtherWords) {
  ConsoleCapture out(false);
  StandIn generate;
  EXPECT_EQ(run_pelm({"--dry-run", "tpl", "lst", "-PV", "-ho"}, out.console(),
                     config(kConfig + "MSGID yes\n"), generate.step()),
            kExitSuccess);
  ASSERT_TRUE(generate.seen);
  Settings expected;
  expected.mail_file = "tpl";
  expected.addr_file = "lst";
  expected.netmail_path = "/var/spool/ftn/netmail/";
  expected.from_name = "Node Keeper";
  // The configured address 2:5020/1 names no point, which gives 0 as the last number.
  expected.from_address = {2, 5020, 1, 0};
  expected.origin = "Example station";
  expected.msgid = true;
  expected.private_mail = true;
  expected.hold = true;
  expected.dry_run = true;
  EXPECT_EQ(describe(*generate.seen), describe(expected));
  // Needs its own check: expected leaves config_path empty and the two descriptions still match,
  // so describe doesn't show this field.
  EXPECT_EQ(generate.seen->config_path, "pelm.cfg");  // named in the run's reports
}

TEST(RunPelmTest, ConfigurationFailuresStopBeforeTheCommandLine) {
  struct Broken final : ByteSource {
    bool read(char*, std::size_t, std::size_t&) override {
      // Errors of the system are kept as errno plus 1000; the expected line shows EIO turned back
      // into "Input/output error".
      last_io_error = 1000 + EIO;
      return false;
    }
  };
  // The opener's answer has three forms: no path and no source when nothing was found, a path with
  // a failure text when opening failed, and a path with a source when reading can start. The last
  // case reads well but lacks a key, and its line has no colour codes even on a colour console,
  // because read_config writes it.
  const struct {
    const char* what;
    ConfigOpener open;
    std::string error;
  } cases[] = {
      {"found nowhere", [](std::string_view) { return ConfigFile(); },
       "\x1b[91mError opening PELM.CFG: No such file or directory\x1b[0m\n"},
      {"found but not opened",
       [](std::string_view) {
         ConfigFile file;
         file.path = "/etc/pellmor/pelm.cfg";
         file.failure = "Permission denied";
         return file;
       },
       "\x1b[91mError opening PELM.CFG: /etc/pellmor/pelm.cfg: Permission denied\x1b[0m\n"},
      {"unreadable file",
       [](std::string_view) {
         ConfigFile file;
         file.path = "PELM.CFG";
         file.source = std::make_unique<Broken>();
         return file;
       },
       "\x1b[91mError reading PELM.CFG: PELM.CFG: Input/output error\x1b[0m\n"},
      {"missing key", config("NETMAILPATH /m\n"),
       "Parameter KILLSENT must be defined in PELM.CFG\n"},
  };
  for (const auto& c : cases) {
    ConsoleCapture out(true);
    StandIn generate;
    EXPECT_EQ(run_pelm({"tpl", "lst"}, out.console(), c.open, generate.step()), kExitFailure)
        << c.what;
    EXPECT_EQ(out.text(), kColourBanner) << c.what;
    EXPECT_EQ(out.errors(), c.error) << c.what;
    EXPECT_FALSE(generate.seen) << c.what;
  }
}

TEST(RunPelmTest, UsageAndVersionComeBeforeTheConfiguration) {
  ConsoleCapture usage_screen(false);
  show_usage(usage_screen.console());
  // Taken from show_usage itself, so this test fixes when the screen appears, after the banner and
  // on normal output, but not its wording.
  const std::string usage = kBanner + usage_screen.text();
  // Expected alone, with no banner before it.
  const std::string version = "pelm (Pellmor) 1.0\n";
  const struct {
    std::vector<Text> args;
    std::string out;
    int status;
  } cases[] = {
      // File names missing: a failure for whoever runs pelm; asked for: none.
      {{}, usage, kExitUsage},
      {{"only_one"}, usage, kExitUsage},
      {{"tpl", "--config=x.cfg"}, usage, kExitUsage},  // one file name is too few
      {{"-h"}, usage, kExitSuccess},
      {{"-?"}, usage, kExitSuccess},
      {{"tpl", "lst", "--help"}, usage, kExitSuccess},
      {{"--help"}, usage, kExitSuccess},
      {{"--version"}, version, kExitSuccess},
      {{"tpl", "--version", "lst"}, version, kExitSuccess},
      {{"--version", "--help"}, version, kExitSuccess},  // the first of the two counts
      {{"--help", "--version"}, usage, kExitSuccess},
  };
  for (const auto& c : cases) {
    ConsoleCapture out(false);
    ConfigStandIn config_file(kConfig);
    StandIn generate;
    EXPECT_EQ(run_pelm(c.args, out.console(), config_file.opener(), generate.step()), c.status);
    EXPECT_EQ(out.text(), c.out);
    EXPECT_EQ(out.errors(), "");
    EXPECT_EQ(config_file.calls, 0);  // works without any pelm.cfg
    EXPECT_FALSE(generate.seen);
  }
}

TEST(RunPelmTest, ConfigWordNamesTheFileAndIsNoFileName) {
  ConsoleCapture out(false);
  ConfigStandIn config_file(kConfig);
  StandIn generate;
  // Both --config words are taken out before the plain words are counted, so tpl, lst and News
  // remain as template, list and subject.
  EXPECT_EQ(run_pelm({"--config=/srv/fido/pelm.cfg", "tpl", "lst", "--config=my.cfg", "News"},
                     out.console(), config_file.opener(), generate.step()),
            kExitSuccess);
  EXPECT_EQ(config_file.named, "my.cfg");  // the last one given
  ASSERT_TRUE(generate.seen);
  EXPECT_EQ(generate.seen->mail_file, "tpl");
  EXPECT_EQ(generate.seen->addr_file, "lst");
  EXPECT_EQ(generate.seen->subject.text(), "News");
}

}  // namespace
}  // namespace pellmor
