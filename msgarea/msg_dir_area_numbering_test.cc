// The number a committed message is stored under when other entries take numbers
// meanwhile: with the directory followed through a cache (as pelm runs) and without.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/used_numbers_cache.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// A trailing '/' makes a directory of that name.
void make_entries(TempDir& dir, const std::vector<std::string>& names) {
  // Names must not be empty, since back() looks at the last character. "10.msg/" makes the
  // directory 10.msg, the final '/' cut off, while "10.msg" makes a file.
  for (const std::string& name : names) {
    name.back() == '/' ? dir.make_dir(name.substr(0, name.size() - 1)) : dir.write(name);
  }
}

// The parameter decides whether areas get the cache (true) or read the directory themselves
// (false). Each test body runs both ways with the same expected numbers, so the cached and the
// direct paths of the numbering code are held to one behaviour.
class NumberingTest : public ::testing::TestWithParam<bool> {
 protected:
  // An area opened on the directory, through the cache when the parameter says so.
  std::unique_ptr<MsgDirArea> open_area() {
    auto area = MsgDirArea::create(files_, clock_, GetParam() ? &cache_ : nullptr);
    area->set_area_path(dir_.path());
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns the area.
    EXPECT_EQ(area->open_area(), 0);
    return area;
  }
  // Leaves the message begun but not committed. The caller commits it, and can first put entries
  // or hooks in the way.
  static void write_message(MsgArea& area, const char* line) {
    area.set_mail_kind(MsgDirArea::kNetmail);
    area.begin_message();
    area.set_to_name("Recipient");
    area.set_date_text("03-07-24");
    area.set_time_text("14:05");
    area.put_line(line);
  }

  TempDir dir_;
  TempDir outside_;
  // Declared before the cache, which is constructed from it; members are built in this order and
  // destroyed in reverse.
  FakeFileSystem files_;
  UsedNumbersCache cache_{files_};
  FixedClock clock_{LocalTime{2024, 3, 7, 14, 5, 9}};
};

// The scan saw only 1.msg, so the choice starts at 2. The numbers 2 to 7 each fail the look in
// number_taken, and 8 is the first that can be stored.
TEST_P(NumberingTest, EntriesOfAnyKindAtTheNextNumbersAreSkippedAndLeftAlone) {
  dir_.write("1.msg");
  outside_.write("theirs.txt", "outside");
  auto area = open_area();
  // All of them appear after the scan, at the numbers the commit would choose.
  dir_.make_dir("2.msg");
  dir_.make_fifo("3.MSG");
  // The link's target does not exist, so a check that followed links would find nothing here. The
  // name is taken all the same.
  dir_.make_link(dir_.file("nowhere"), "4.Msg");
  dir_.make_link(outside_.path(), "5.msg");
  dir_.write("6.MSG", "theirs");
  dir_.make_link(outside_.file("theirs.txt"), "7.msg");
  write_message(*area, "ours");
  ASSERT_EQ(area->commit_message(), 0);
  EXPECT_EQ(area->get_msg_number(), 8);
  // Destroying the area closes its files and directory before the test reads what is on disk.
  area.reset();
  EXPECT_NE(dir_.read("8.msg").find("ours"), std::string::npos);
  EXPECT_EQ(dir_.read("6.MSG"), "theirs");
  // Storing through one of the links would have changed this file or added a name beside it.
  EXPECT_EQ(outside_.read("theirs.txt"), "outside");
  EXPECT_EQ(outside_.names(), (std::set<std::string>{"theirs.txt"}));
  EXPECT_TRUE(fs::is_directory(dir_.file("2.msg")));
  EXPECT_EQ(dir_.names(), (std::set<std::string>{"1.msg", "2.msg", "3.MSG", "4.Msg", "5.msg",
                                                 "6.MSG", "7.msg", "8.msg"}));
}

// Both ways end at 3. With 2.msg the rename is refused with EEXIST and the loop goes on from the
// temporary name. With 2.MSG the rename succeeds, number_shared then finds the second entry, and
// the message is renamed again from 2.msg to 3.msg.
TEST_P(NumberingTest, ANameOfTheNumberMadeJustBeforeTheRenameMovesTheMessageOn) {
  const struct {
    const char* what;
    const char* name;  // made by another program between the choice and the rename
  } cases[] = {
      {"the same name: the rename refuses it", "2.msg"},
      {"another letter case: the rename succeeds beside it", "2.MSG"},
      {"mixed case", "2.mSg"},
  };
  for (const auto& c : cases) {
    // A new directory for each row, as a message stored by one row would shift the number expected
    // in the next.
    TempDir dir;
    dir.write("1.msg");
    auto area = MsgDirArea::create(files_, clock_, GetParam() ? &cache_ : nullptr);
    area->set_area_path(dir.path());
    ASSERT_EQ(area->open_area(), 0);
    write_message(*area, "ours");
    // The hook runs after number_taken has found the number free, which is the gap that only the
    // rename and the look after it can cover.
    files_.before_next(FsOp::rename, [&] { dir.write(c.name, "theirs"); });
    ASSERT_EQ(area->commit_message(), 0) << c.what;
    EXPECT_EQ(area->get_msg_number(), 3) << c.what;
    area.reset();
    EXPECT_EQ(dir.names(), (std::set<std::string>{"1.msg", c.name, "3.msg"})) << c.what;
    EXPECT_EQ(dir.read(c.name), "theirs") << c.what;
    EXPECT_NE(dir.read("3.msg").find("ours"), std::string::npos) << c.what;
  }
}

TEST_P(NumberingTest, ANameTakenAtTheRenameAndGoneAgainMovesTheMessageOn) {
  dir_.write("1.msg");
  auto area = open_area();
  write_message(*area, "ours");
  // Another program stores 2.msg just before the rename and removes it right after, before
  // anything can look at it: the refused rename alone tells that the name was taken.
  files_.before_next(FsOp::rename, [&] {
    dir_.write("2.msg", "theirs");
    // Set from inside the rename hook, so that no stat made before the rename can use it up.
    files_.before_next(FsOp::stat, [&] { fs::remove(dir_.file("2.msg")); });
  });
  ASSERT_EQ(area->commit_message(), 0);
  EXPECT_EQ(area->get_msg_number(), 3);
  area.reset();
  EXPECT_EQ(dir_.names(), (std::set<std::string>{"1.msg", "3.msg"}));
}

// With 31999 present the only number left to try is 32000. In the first row it is skipped and the
// message never leaves its temporary name; in the second it is renamed to 32000.msg, found to
// share the number, and moved back by give_back.
TEST_P(NumberingTest, WhenNoNumberIsLeftNothingIsStored) {
  const struct {
    const char* what;
    bool directory_at_32000;  // else another program stores 32000.MSG at the rename
  } cases[] = {{"32000 is a directory", true}, {"32000 taken in other case at the rename", false}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("31999.MSG", "last");
    auto area = MsgDirArea::create(files_, clock_, GetParam() ? &cache_ : nullptr);
    area->set_area_path(dir.path());
    ASSERT_EQ(area->open_area(), 0);
    if (c.directory_at_32000) dir.make_dir("32000.msg");
    write_message(*area, "ours");
    if (!c.directory_at_32000) {
      files_.before_next(FsOp::rename, [&] { dir.write("32000.MSG", "theirs"); });
    }
    EXPECT_EQ(area->commit_message(), MsgDirArea::kNoFreeNumber) << c.what;
    // The destructor deletes the temporary file, so the listing below shows that the failed commit
    // left nothing behind.
    area.reset();
    const std::string taken = c.directory_at_32000 ? "32000.msg" : "32000.MSG";
    EXPECT_EQ(dir.names(), (std::set<std::string>{"31999.MSG", taken})) << c.what;
    if (!c.directory_at_32000) {
      EXPECT_EQ(dir.read("32000.MSG"), "theirs");
    }
  }
}

TEST_P(NumberingTest, ARenameFailingForItsOwnReasonIsReportedAtOnce) {
  auto area = open_area();
  write_message(*area, "ours");
  // Clears the calls made while opening and writing, so the count below covers the commit alone.
  files_.reset_counts();
  files_.fail(FsOp::rename, 1, io_code::access_denied);  // as for a directory without write access
  EXPECT_EQ(area->commit_message(), io_code::access_denied);
  EXPECT_EQ(files_.calls(FsOp::rename), 1);  // not tried under every other number
  area.reset();
  EXPECT_TRUE(dir_.names().empty());
}

TEST_P(NumberingTest, HighWaterKeepsNumberOneFree) {
  const struct {
    const char* what;
    std::vector<std::string> present;
    int expected;
  } cases[] = {
      {"empty directory", {}, 2},
      {"a tosser's 1.msg", {"1.msg"}, 2},
      {"messages above", {"1.MSG", "5.msg"}, 6},
      {"2 taken by a directory", {"2.msg/"}, 3},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_entries(dir, c.present);
    auto area = MsgDirArea::create(files_, clock_, GetParam() ? &cache_ : nullptr);
    area->set_area_path(dir.path());
    // The setting is read when a number is chosen, not by the scan, so it has to be in place
    // before the commit.
    area->set_high_water(true);
    ASSERT_EQ(area->open_area(), 0);
    write_message(*area, "ours");
    ASSERT_EQ(area->commit_message(), 0) << c.what;
    EXPECT_EQ(area->get_msg_number(), c.expected) << c.what;
    // Checks only the row that starts empty; in the tosser's row 1.msg is there from the start.
    EXPECT_FALSE(dir.has("1.msg") && c.present.empty()) << c.what;
  }
}

// The count is 32000 - first + 1, less the entries standing in between. For 3.msg with directories
// at 10 and 11 that is 31997 - 2 = 31995.
TEST_P(NumberingTest, FreeNumbersAreThoseThatCommitsHandOut) {
  const struct {
    const char* what;
    std::vector<std::string> present;
    bool high_water;
    std::size_t count;
    std::int32_t first, last;
  } cases[] = {
      {"empty directory: 1 to 32000", {}, false, 32000, 1, 32000},
      {"empty directory with high water", {}, true, 31999, 2, 32000},
      {"a tosser's 1.msg with high water", {"1.msg"}, true, 31999, 2, 32000},
      {"above the highest only", {"1.msg", "7.MSG"}, false, 31993, 8, 32000},
      {"012.msg counts as 12", {"012.msg"}, false, 31988, 13, 32000},
      {"entries no scan counts are skipped",
       {"3.msg", "10.msg/", "11.MSG/"},
       false,
       31995,
       4,
       32000},
      {"32000.msg is no message to a scan, yet taken", {"32000.msg"}, false, 31999, 1, 31999},
      {"31999.msg leaves 32000", {"31999.MSG"}, false, 1, 32000, 32000},
      {"nothing left", {"31999.MSG", "32000.msg"}, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_entries(dir, c.present);
    auto area = MsgDirArea::create(files_, clock_, GetParam() ? &cache_ : nullptr);
    area->set_area_path(dir.path());
    area->set_high_water(c.high_water);
    ASSERT_EQ(area->open_area(), 0);
    const std::vector<std::int32_t> numbers = area->free_numbers();
    EXPECT_EQ(numbers.size(), c.count) << c.what;
    // The row with nothing left has no first or last number, and front() and back() need a
    // non-empty vector.
    if (numbers.empty()) continue;
    EXPECT_EQ(numbers.front(), c.first) << c.what;
    EXPECT_EQ(numbers.back(), c.last) << c.what;
  }
}

// After 31990.msg with directories at 31994 and 31997, eight of the ten numbers from 31991 to
// 32000 are free, and eight commits must get them in that order.
TEST_P(NumberingTest, CommitsStoreUnderExactlyTheFreeNumbersAndNoMore) {
  const struct {
    const char* what;
    std::vector<std::string> present;
  } cases[] = {
      {"messages near the limit", {"31990.msg"}},
      {"an entry in between", {"31990.msg", "31994.msg/", "31997.MSG/"}},
      {"32000 taken", {"31995.msg", "32000.MSG/"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_entries(dir, c.present);
    const auto opened = [&] {
      auto area = MsgDirArea::create(files_, clock_, GetParam() ? &cache_ : nullptr);
      area->set_area_path(dir.path());
      EXPECT_EQ(area->open_area(), 0);
      return area;
    };
    // Taken before the first commit, since each stored message raises the highest number and
    // shortens the list.
    const std::vector<std::int32_t> expected = opened()->free_numbers();
    // Every message through an area opened for it, as a run numbers them (one area over a
    // followed directory numbers the same way).
    std::vector<std::int32_t> stored;
    // Allows one commit more than expected, so a surplus number shows up as a difference below
    // while the loop still ends.
    while (stored.size() <= expected.size()) {
      auto area = opened();
      write_message(*area, "ours");
      if (area->commit_message() != 0) break;
      stored.push_back(area->get_msg_number());
    }
    EXPECT_EQ(stored, expected) << c.what;
  }
}

// Bool() gives false and true; the names make a failing run tell which way the directory was
// looked at.
INSTANTIATE_TEST_SUITE_P(FollowedAndRead, NumberingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Followed" : "Read"; });

}  // namespace
}  // namespace pellmor
