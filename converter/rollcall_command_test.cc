/*
 * Feeds command lines to read_rollcall_command and checks the struct it returns. One test goes
 * through words that are understood and looks at the fields they fill; the other goes through
 * words that are refused and compares the line left in error. The words are passed as main passes
 * them, without the program's own name, and the lists they name need not exist.
 */
#include "converter/rollcall_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellmor {
namespace {

TEST(RollcallCommand, WordsBeginningWithTwoDashesAreTakenOutBeforeTheNames) {
  const RollcallCommand command =
      read_rollcall_command({"--net=5020", "NODELIST", "--coordinators", "-", "./--odd",
                             "--zone=1,2", "--zone=3", "--flag=ibn,U", "--unique", "-x"});
  // Only two leading dashes make an option: "-" and "-x" have one, and "./--odd" begins with a
  // dot, so all three stay names, in their order.
  EXPECT_EQ(command.names, (std::vector<std::string>{"NODELIST", "-", "./--odd", "-x"}));
  EXPECT_EQ(command.error, "");
  EXPECT_FALSE(command.help || command.version);
  const Selection& s = command.selection;
  EXPECT_TRUE(s.coordinators && s.unique && s.chosen());
  EXPECT_EQ(s.nets, (std::vector<std::uint16_t>{5020}));
  // A repeated --zone adds to the earlier one: 1,2 and then 3 give three zones.
  EXPECT_EQ(s.zones, (std::vector<std::uint16_t>{1, 2, 3}));
  // The flag typed as ibn comes back in capitals.
  EXPECT_EQ(s.flags, (std::vector<std::string>{"IBN", "U"}));

  EXPECT_FALSE(read_rollcall_command({"in", "out"}).selection.chosen());
  // The words that keep the list current choose no entries.
  const RollcallCommand weekly =
      read_rollcall_command({"--apply=NODEDIFF.135", "--update", "NODELIST",
                             "--apply=d/NODEDIFF.Z42", "--strict", "--default-zone=2", "out"});
  EXPECT_EQ(weekly.error, "");
  EXPECT_EQ(weekly.names, (std::vector<std::string>{"NODELIST", "out"}));
  EXPECT_EQ(weekly.differences, (std::vector<std::string>{"NODEDIFF.135", "d/NODEDIFF.Z42"}));
  EXPECT_TRUE(weekly.update && weekly.strict);
  // The default zone is set although chosen() stays false: it picks out no entries.
  EXPECT_EQ(weekly.selection.default_zone, std::uint16_t{2});
  EXPECT_FALSE(weekly.selection.chosen());
  EXPECT_TRUE(read_rollcall_command({"in", "-?"}).help);
  EXPECT_TRUE(read_rollcall_command({"--version", "in"}).version);
}

TEST(RollcallCommand, TheFirstWordNotUnderstoodIsTold) {
  // --zone without a value is a known option with a bad value, while --unique=yes is unknown
  // because that option takes none. Where --flag= and --bogus are both wrong, the first is told.
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"--nets=1"}, "Unknown option --nets=1"},
      {{"--"}, "Unknown option --"},
      {{"--unique=yes"}, "Unknown option --unique=yes"},
      {{"--zone"}, "Bad value in --zone: numbers 0 to 65535 separated by commas are expected"},
      {{"--net=70000"},
       "Bad value in --net=70000: numbers 0 to 65535 separated by commas are expected"},
      {{"--region=1,,2"},
       "Bad value in --region=1,,2: numbers 0 to 65535 separated by commas are expected"},
      {{"--net=-1"}, "Bad value in --net=-1: numbers 0 to 65535 separated by commas are expected"},
      {{"--flag=", "--bogus"}, "Bad value in --flag=: flags separated by commas are expected"},
      {{"--default-zone=z2"}, "Bad value in --default-zone=z2: a number 0 to 65535 is expected"},
      {{"--default-zone"}, "Bad value in --default-zone: a number 0 to 65535 is expected"},
      {{"--apply="}, "Bad value in --apply=: a difference's name is expected"},
      {{"--strict=yes"}, "Unknown option --strict=yes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_rollcall_command(c.words).error, c.error) << c.words[0];
  }
}

}  // namespace
}  // namespace pellmor
