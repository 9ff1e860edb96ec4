/*
 * Tests which names count as this program's temporary files, and which of them opening a message
 * area deletes. The second test fills a real directory with files of chosen ages, measured back
 * from a fixed clock, opens the area on it and looks at what is left. It then begins a message, to
 * tie the name the area gives its own file to the pattern the clean-up looks for.
 */
#include "msgarea/temporary_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "files/fake_file_system.h"
#include "ftn/utc_offset.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/used_numbers_cache.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

TEST(TemporaryFilesTest, OnlyThePatternOfThisProgramIsItsOwn) {
  const struct {
    const char* name;
    bool own;
  } cases[] = {
      {"~pelm-4711-123456789", true},
      {"~pelm-1-0", true},
      {"~pelm-4711-", false},
      {"~pelm--5", false},
      {"~pelm-47a1-5", false},
      {"~pelm-1-2.msg", false},
      {"~PELM-1-2", false},
      {"~123456789", false},
      {"pelm-1-2", false},
      {"~pelm-1-2-3", false},
      {".~pelm-1-2", false},
      {"~pelm-1-2 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temporary_message_name(c.name), c.own) << c.name;
}

// Sets the time a file was last changed, in seconds since 1970 (a link itself is not touched).
void set_mtime(const std::string& path, std::int64_t seconds) {
  const auto since_epoch = std::chrono::seconds(seconds);
  // The file clock may count from another epoch than the system clock, so the time is carried over
  // as a distance from now. Reading the file clock first means that a delay between the two reads
  // makes the file slightly older, so one set to exactly the age limit does not fall short of it.
  const auto now_file = fs::file_time_type::clock::now();
  const auto now_system = std::chrono::system_clock::now();
  const auto system = std::chrono::system_clock::time_point(since_epoch);
  fs::last_write_time(path, now_file + (system - now_system));
}

// The parameter says whether the area gets a UsedNumbersCache; the same leftovers must go either
// way.
class StaleTemporaryFilesTest : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr std::int64_t kDay = 24 * 60 * 60;
  const LocalTime kNow{2025, 6, 1, 12, 0, 0};
  std::int64_t now() const { return *unix_time(kNow); }

  TempDir dir_;
  TempDir outside_;
  FakeFileSystem files_;
};

TEST_P(StaleTemporaryFilesTest, AReadingOfTheDirectoryRemovesOnlyOwnLeftoversOlderThan36Hours) {
  // The limit itself counts as stale: at 129600 seconds the file goes, at 129540 it stays.
  const struct {
    const char* name;
    std::int64_t age;
    bool removed;
  } files[] = {
      {"~pelm-100-1", 2 * kDay, true},
      {"~pelm-100-2", kStaleTemporaryAge, true},
      {"~pelm-100-3", kStaleTemporaryAge - 60, false},  // a day and a half is not over yet
      {"~pelm-100-4", 0, false},
      {"~123456789", 30 * kDay, false},  // another program's pattern
      {"~pelm-100-5.tmp", 30 * kDay, false},
      {"pelm-100-6", 30 * kDay, false},
      {"7.msg", 30 * kDay, false},
  };
  for (const auto& f : files) {
    dir_.write(f.name, "x");
    set_mtime(dir_.file(f.name), now() - f.age);
  }
  // Name and age both fit here, so the entry's type is all that saves it.
  dir_.make_dir("~pelm-100-8");  // not a file
  set_mtime(dir_.file("~pelm-100-8"), now() - 30 * kDay);
  outside_.write("target", "kept");
  // The target is made old so that following the link would show a stale regular file and cost the
  // link its place.
  set_mtime(outside_.file("target"), now() - 30 * kDay);
  dir_.make_link(outside_.file("target"), "~pelm-100-9");  // a link is not followed

  FixedClock clock(kNow);
  UsedNumbersCache cache(files_);
  auto area = MsgDirArea::create(files_, clock, GetParam() ? &cache : nullptr);
  area->set_area_path(dir_.path());
  ASSERT_EQ(area->open_area(), 0);
  for (const auto& f : files) EXPECT_EQ(!dir_.has(f.name), f.removed) << f.name;
  EXPECT_TRUE(dir_.has("~pelm-100-8"));
  EXPECT_TRUE(dir_.has("~pelm-100-9"));
  EXPECT_EQ(outside_.read("target"), "kept");
  // Of all these entries, 7.msg alone counts as a message.
  EXPECT_EQ(area->highest_number(), 7);

  // The message being written has a name of the pattern.
  const std::set<std::string> before = dir_.names();
  area->begin_message();
  std::set<std::string> made;
  for (const std::string& name : dir_.names()) {
    if (!before.count(name)) made.insert(name);
  }
  // Must stop the test on an empty set, since the next line dereferences its first element.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(is_temporary_message_name(*made.begin())) << *made.begin();
}

INSTANTIATE_TEST_SUITE_P(FollowedAndRead, StaleTemporaryFilesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Followed" : "Read"; });

}  // namespace
}  // namespace pellmor
