/*
 * Checks how command-line words change settings that already hold configured values. The table
 * test applies each case's words to one copy and the expected edits to another, then compares the
 * two as the text describe() gives, so a printed field changed by mistake fails as well as one
 * left unset. The remaining tests read fields, result codes and the error text directly: the uncut
 * name and subject, too few arguments, and refused addresses.
 */
#include "generator/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "generator/result_codes.h"
#include "generator/settings_printer.h"

namespace pellmor {
namespace {

// What pelm.cfg gave before the command line is read.
Settings from_config() {
  // Every part of the address is nonzero, so a part inherited from here can be told from one that
  // was reset; the point 7 shows whether -FA drops it.
  Settings s;
  s.netmail_path = "/var/spool/ftn/netmail/";
  s.kill_sent = false;
  s.from_name = "Config Sysop";
  s.from_address = {2, 5020, 100, 7};
  s.origin = "Example station";
  return s;
}

// `args` leaves out the program's name, so its first two words are the file names. `what` is
// printed when the case fails.
struct OptionsCase {
  const char* what;
  std::vector<Text> args;
  std::function<void(Settings&)> expect;  // the changes to from_config()
};

TEST(ReadOptionsTest, TakesFileNamesAndOptions) {
  const std::string subject80 = std::string(40, 'a') + "_" + std::string(39, 'b');
  const OptionsCase cases[] = {
      {"two file names, nothing else changes",
       {"tpl.txt", "Addr.Lst"},
       [](Settings& s) {
         s.mail_file = "tpl.txt";
         s.addr_file = "Addr.Lst";
       }},
      {"the first two words are file names even when they look like options",
       {"-KS", "-FAx"},
       [](Settings& s) {
         // Option reading starts at the third word, so kill_sent stays false here and "x" is never
         // tested as an address.
         s.mail_file = "-KS";
         s.addr_file = "-FAx";
       }},
      {"-KS switches Kill/Sent on; letters in any case, only three compared",
       {"m", "a", "-ksx"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         s.kill_sent = true;
       }},
      {"-FN alone empties the name",
       {"m", "a", "-FN"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         s.from_name = "";
       }},
      {"-FA takes the parts it leaves out from the configured address, never its point",
       {"m", "a", "-FA23/45"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         // Zone 2 is inherited, while the point becomes 0 and not the configured 7.
         s.from_address = {2, 23, 45, 0};
       }},
      {"-FA with the node alone",
       {"m", "a", "-fa45.6"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         s.from_address = {2, 5020, 45, 6};
       }},
      {"-FA with all parts and a domain",
       {"m", "a", "-Fa1:2/3.4@fidonet"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         s.from_address = {1, 2, 3, 4};
       }},
      {"-FN turns _ into blanks and keeps the letters as typed",
       {"m", "a", "-fNnode_keeper"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         s.from_name = "node keeper";
       }},
      {"-FN keeps 35 characters",
       {"m", "a", Text("-FN") + std::string(40, 'n')},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         s.from_name = std::string(35, 'n');
       }},
      {"the later -FA and -FN win",
       {"m", "a", "-FNFirst", "-FA1:1/1", "-FNSecond_One", "-FA3:4/5"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         s.from_name = "Second One";
         // Missing parts are filled from the address saved before the loop, so nothing of 1:1/1
         // can carry over into the second -FA.
         s.from_address = {3, 4, 5, 0};
       }},
      {"subject words are joined with one blank, each with its _ turned into blanks",
       {"m", "a", "Monthly", "-KS", "news", "of_net", "5020"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         // An option between subject words does not end the subject: "news" is still appended to
         // "Monthly".
         s.kill_sent = true;
         s.subject = "Monthly news of net 5020";
       }},
      {"one subject word is the subject",
       {"m", "a", "Monthly_news"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         s.subject = "Monthly news";
       }},
      {"joined words keep 75 characters",
       {"m", "a", std::string(50, 'a'), std::string(50, 'b')},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         // The blank counts towards the limit: 50 + 1 + 24 = 75.
         s.subject = std::string(50, 'a') + " " + std::string(24, 'b');
       }},
      {"unknown options and a lone minus are ignored, not taken as the subject",
       {"m", "a", "-X", "-"},
       [](Settings& s) {
         // Both words begin with a minus, so they never reach the subject branch, and no option
         // branch matches them.
         s.mail_file = "m";
         s.addr_file = "a";
       }},
      {"a subject keeps 75 characters, its _ turned into blanks",
       {"m", "a", subject80},
       [&](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         s.subject = std::string(40, 'a') + " " + std::string(34, 'b');
       }},
      {"-PV, -CR and -HO switch their attributes on, in any case, only three compared",
       {"m", "a", "-pv", "-Cr", "-HOLD"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         s.private_mail = true;
         s.crash = true;
         s.hold = true;
       }},
      {"a code page 866 subject keeps its small letters",
       {"m", "a", "\xA2\xEB\xE8\xA5\xAB_FTN"},
       [](Settings& s) {
         s.mail_file = "m";
         s.addr_file = "a";
         // Only the copy used for matching options is upper-cased. In the literals the "_" or
         // blank must follow \xAB, because a hex escape would take the F of FTN as another digit.
         s.subject = "\xA2\xEB\xE8\xA5\xAB FTN";
       }},
  };
  for (const OptionsCase& c : cases) {
    // Both copies start equal, so any difference comes from the words or from the expected edits.
    Settings actual = from_config();
    Settings expected = from_config();
    c.expect(expected);
    EXPECT_EQ(read_options(actual, c.args).code, kStepOk) << c.what;
    EXPECT_EQ(describe(actual), describe(expected)) << c.what;
  }
}

// With a CHARSET the name and the subject are converted before they are cut, so they are
// kept whole as well.
TEST(ReadOptionsTest, NameAndSubjectAreKeptWholeBesideTheirFields) {
  const std::string subject80 = std::string(40, 'a') + " " + std::string(39, 'b');
  Settings s = from_config();
  // The subject is a single argument with a real blank in it, as a quoted word would arrive.
  // ASSERT stops here on failure, since the fields below would then mean nothing.
  ASSERT_EQ(read_options(s, {"m", "a", Text("-FN") + std::string(40, 'n'), subject80}).code,
            kStepOk);
  EXPECT_EQ(s.whole_from_name, std::string(40, 'n'));
  EXPECT_TRUE(s.from_name_on_command_line);
  EXPECT_EQ(s.whole_subject, subject80);
  EXPECT_EQ(s.subject.view(), subject80.substr(0, 75));
}

TEST(ReadOptionsTest, FewerThanTwoArgumentsChangeNothing) {
  for (const std::vector<Text>& args : {std::vector<Text>{}, std::vector<Text>{"tpl.txt"}}) {
    // The count is tested before anything is assigned, so even a lone "tpl.txt" must not end up in
    // mail_file.
    Settings s = from_config();
    EXPECT_EQ(read_options(s, args).code, options_result::too_few_arguments);
    EXPECT_EQ(describe(s), describe(from_config()));
  }
}

// -FA follows the address list's rules: what is not an address there is refused here, with
// the line that says so, rather than sent as 0:0/0, the net's host or a wrapped number.
TEST(ReadOptionsTest, BadAddressAfterFa) {
  // The empty text is a bare -FA, refused although a bare -FN is accepted. 70000 does not fit 16
  // bits and would wrap to 4464.
  for (const std::string text : {"", "foo", "2:5020", "2:5020/99x9", "2:5020/70000", "2:5020/",
                                 "/1234", "1.2.3", "2:5020/\x1b[2J"}) {
    Settings s = from_config();
    // A valid -FA comes first to show that an earlier good address does not excuse a later bad
    // one.
    const StepResult result = read_options(s, {"m", "a", "-FA1:2/3", "-FA" + text});
    EXPECT_EQ(result.code, options_result::bad_from_address) << text;
    std::string shown = text;
    // The error line must show the escape byte as the four visible characters \x1B, so the
    // expected text is changed the same way.
    if (const std::size_t esc = shown.find('\x1b'); esc != std::string::npos) {
      shown.replace(esc, 1, "\\x1B");
    }
    EXPECT_EQ(result.cause, "Bad address in -FA: \"" + shown + "\"") << text;
  }
}

}  // namespace
}  // namespace pellmor
