/*
 * Checks that names are recognised as messages, found, and seen as taken without regard to letter
 * case. The fixture fills a scratch directory with files, a subdirectory, a FIFO, a good link and
 * a dangling one, and its tests look names up there through a FakeFileSystem, which also counts
 * the calls. Tables pair each name asked for with the expected result, and the last test holds the
 * stats and listings to their promised bounds.
 */
#include "files/name_lookup.h"

#include <gtest/gtest.h>

#include "files/fake_file_system.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

TEST(NameLookup, MessageNamesIgnoreCaseButNotHiddenFiles) {
  const struct {
    const char* name;
    bool is_message;
  } cases[] = {
      {"12.msg", true},  {"12.MSG", true},  {"12.Msg", true},   {"00012.mSg", true},
      {"abc.msg", true}, {".msg", false},   {".12.msg", false}, {"12.msgx", false},
      {"12msg", false},  {"12.txt", false}, {"msg", false},     {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_message_name(c.name), c.is_message) << c.name;
  EXPECT_TRUE(equals_ignoring_case("LastRead", "LASTREAD"));
  EXPECT_FALSE(equals_ignoring_case("\x8f", "\xaf"));  // code page 866 letters are not folded
}

class FindEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("12.msg", "twelve");
    dir_.write("LastRead", "lr");
    dir_.write(".hidden", "h");
    dir_.write("Readme.Text.Long", "r");
    dir_.make_dir("sub.msg");
    dir_.make_fifo("pipe.msg");
    dir_.make_link("12.msg", "link.msg");
    // gone.msg is not made, so the link dangles: find_entry, which follows links, must miss it,
    // while entry_exists must still see the name as taken.
    dir_.make_link("gone.msg", "dead.msg");
  }
  test_support::TempDir dir_;
  FakeFileSystem fs_;
};

TEST_F(FindEntryTest, MatchesTheLastComponentWithoutRegardToCase) {
  const struct {
    const char* asked;
    bool accept_dirs;
    const char* found;  // "" when nothing is found
  } cases[] = {
      {"12.msg", false, "12.msg"},                                       // exact
      {"12.MSG", false, "12.msg"},                                       // stat of variants
      {"12.mSg", false, "12.msg"},     {"lastread", false, "LastRead"},  // listing
      {".HIDDEN", false, ".hidden"},   {"README.TEXT.LONG", false, "Readme.Text.Long"},
      {"LINK.MSG", false, "link.msg"},  // symbolic link followed
      {"dead.msg", false, ""},          // dangling link
      {"SUB.MSG", false, ""},           // a directory is no file
      {"sub.msg", true, "sub.msg"},    {"Sub.Msg", true, "sub.msg"},
      {"pipe.msg", false, ""},  // nor is a FIFO
      {"pipe.msg", true, ""},          {"13.msg", false, ""},
  };
  for (const auto& c : cases) {
    std::string found;
    FileStat st;
    const bool ok = find_entry(fs_, dir_.file(c.asked), c.accept_dirs, found, st);
    // An empty expected name stands for "not found". `found` is compared only on success, since
    // find_entry sets it only then, and it must have the spelling on disk, not the one asked for.
    EXPECT_EQ(ok, *c.found != '\0') << c.asked;
    if (ok) {
      EXPECT_EQ(found, dir_.file(c.found)) << c.asked;
    }
  }
}

TEST_F(FindEntryTest, DirectoryPartAndOddNamesAreTakenAsWritten) {
  std::string found;
  FileStat st;
  EXPECT_FALSE(find_entry(fs_, dir_.path() + "/NO-SUCH-DIR/12.msg", false, found, st));
  EXPECT_FALSE(find_entry(fs_, "", false, found, st));
  // The explicit length keeps the zero byte and the "x" after it; a name cut at the zero would
  // wrongly match 12.msg.
  EXPECT_FALSE(find_entry(fs_, dir_.file(std::string("12.msg\0x", 8)), false, found, st));
  EXPECT_FALSE(find_entry(fs_, dir_.path() + "/", false, found, st));
  // The exact name is tried before it is split, so a directory with a final '/' is found here. In
  // the check above it is not acceptable, and the empty last component ends the search.
  EXPECT_TRUE(find_entry(fs_, dir_.path() + "/", true, found, st));
}

// Whether a name is taken, for a file that must never replace or shadow anything: every
// kind of entry counts, and links are not followed.
TEST_F(FindEntryTest, AnyEntryTakesANameInEveryLetterCase) {
  const struct {
    const char* asked;
    bool exact;       // entry_exists
    bool other_case;  // other_case_entry_exists
  } cases[] = {
      {"12.msg", true, false},   {"12.MSG", false, true},   {"sub.msg", true, false},
      {"SUB.msg", false, true},  {"pipe.MSG", false, true}, {"dead.msg", true, false},
      {"Dead.Msg", false, true}, {"LINK.msg", false, true}, {"13.msg", false, false},
      {"lastREAD", false, true},  // a name of many letters: from a listing
      {"LastRead", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entry_exists(fs_, dir_.file(c.asked)), c.exact) << c.asked;
    EXPECT_EQ(other_case_entry_exists(fs_, dir_.file(c.asked)), c.other_case) << c.asked;
  }
  EXPECT_FALSE(entry_exists(fs_, ""));
  EXPECT_FALSE(other_case_entry_exists(fs_, dir_.path() + "/"));
}

TEST_F(FindEntryTest, MessageNamesCostBoundedStatsAndNoListing) {
  for (const char* name : {"12.MSG", "99999.MSG", "31999.msg"}) {
    fs_.reset_counts();
    std::string found;
    FileStat st;
    find_entry(fs_, dir_.file(name), false, found, st);
    // Three letters have 2^3 = 8 case forms. A missing name such as 99999.MSG costs the exact stat
    // and the 7 other forms, 8 in all; 12.MSG stops at its second, 12.msg.
    EXPECT_LE(fs_.calls(FsOp::stat), 8) << name;
    EXPECT_EQ(fs_.calls(FsOp::list_dir), 0) << name;
  }
  fs_.reset_counts();
  // Eight letters are more than max_case_variant_letters, so one listing replaces the trying of
  // each form.
  EXPECT_EQ(find_file_name(fs_, dir_.file("lastread")), dir_.file("LastRead"));
  EXPECT_EQ(fs_.calls(FsOp::list_dir), 1);
}

}  // namespace
}  // namespace pellmor
