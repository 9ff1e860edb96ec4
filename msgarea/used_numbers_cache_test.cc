/*
 * Checks the cache of used message numbers against the directory itself: files change in a
 * temporary directory, and the cached answer is compared with one read afresh. The file system
 * object handed to the cache counts its calls and can be told to fail, which lets a test tell a
 * followed change from a second full read. A first fill has to come before the other questions,
 * since it reads the directory and starts the watch whose reports the later calls take in.
 */
#include "msgarea/used_numbers_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "files/fake_file_system.h"
#include "files/file_utils.h"
#include "files/name_lookup.h"
#include "msgarea/msg_header.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;
using Bitmap = std::array<std::uint8_t, 4001>;
using test_support::TempDir;

// What reading the whole directory gives.
Bitmap full_scan(FileSystem& files, const std::string& dir) {
  Bitmap used{};
  list_message_files(files, dir, [&](std::string_view name) {
    // A name that no scan counts gives 0 and sets no bit. Number 13 sets bit 5 of byte 1, the same
    // layout as in count_number.
    if (const std::int32_t n = message_file_number(name)) used[n / 8] |= 1u << (n % 8);
  });
  return used;
}

// A fill also takes in the pending reports, so some tests call this for that effect and drop the
// result.
Bitmap cached(UsedNumbersCache& cache, const std::string& dir) {
  Bitmap used{};
  cache.fill(dir, used);
  return used;
}

// Changes another program might make between two scans.
std::vector<std::pair<std::string, std::function<void(const TempDir&)>>> changes() {
  // The order matters, as each step starts from the files the earlier ones left. Both forms of 5
  // must stand before one goes, so that the number stays in use until the second is removed;
  // 15.msg must be in place before it is renamed away.
  return {
      {"new file", [](const TempDir& d) { d.write("5.msg"); }},
      {"same number in other case", [](const TempDir& d) { d.write("5.MSG"); }},
      {"one of the two goes", [](const TempDir& d) { fs::remove(d.file("5.msg")); }},
      {"the other goes too", [](const TempDir& d) { fs::remove(d.file("5.MSG")); }},
      {"leading zeros", [](const TempDir& d) { d.write("0012.Msg"); }},
      {"hidden file", [](const TempDir& d) { d.write(".13.msg"); }},
      {"directory", [](const TempDir& d) { fs::create_directory(d.file("14.msg")); }},
      {"temporary file renamed into place",
       [](const TempDir& d) {
         // The cache keeps no track of this name, so 15 comes into use by the report of the rename
         // alone.
         d.write("tmpfile");
         fs::rename(d.file("tmpfile"), d.file("15.msg"));
       }},
      {"renamed away", [](const TempDir& d) { fs::rename(d.file("15.msg"), d.file("15.bak")); }},
      {"symbolic link",
       [](const TempDir& d) { fs::create_symlink(d.file("0012.Msg"), d.file("16.msg")); }},
      {"out of range", [](const TempDir& d) { d.write("32000.msg"); }},
  };
}

TEST(UsedNumbersCacheTest, FollowsEveryChangeAsAFullScanSeesIt) {
  TempDir dir;
  dir.write("1.msg");
  // The cache compares directory names as strings: a call without this slash would name another
  // directory to it and cause a full read.
  const std::string path = dir.path() + "/";
  FakeFileSystem files;
  UsedNumbersCache cache(files);
  EXPECT_EQ(cached(cache, path), full_scan(files, path));
  for (const auto& [what, change] : changes()) {
    change(dir);
    EXPECT_EQ(cached(cache, path), full_scan(files, path)) << what;
  }
}

TEST(UsedNumbersCacheTest, TellsWhetherAMessageExistsAsTheDirectoryDoes) {
  TempDir dir;
  const std::string path = dir.path() + "/";
  FakeFileSystem files;
  UsedNumbersCache cache(files);
  EXPECT_EQ(cache.message_exists(path, 8), std::nullopt);  // not following it yet
  cached(cache, path);
  EXPECT_EQ(cache.message_exists(path, 8), false);
  // Capital M and G set bits 0 and 2, which makes 5, so this form is kept as 1 << 5 = 32 in the
  // entry for 8.
  dir.write("8.MsG");
  EXPECT_EQ(cache.message_exists(path, 8), true);
  // Kept by name in other_names_, this file still holds number 8 in use once 8.MsG is gone, but
  // message_exists looks only at the letter-case forms of "8.msg".
  dir.write("008.msg");
  fs::remove(dir.file("8.MsG"));
  EXPECT_EQ(cache.message_exists(path, 8), false);  // 008.msg is no name of 8.msg
  EXPECT_EQ(cache.message_exists(path, 32000), std::nullopt);
  EXPECT_EQ(cache.message_exists(dir.file("other/"), 8), std::nullopt);
}

// What stands in the way of storing "N.msg", read from the directory itself: entries of
// any kind named so in any letter case, and other message files of the number.
int entries_in_the_way(const std::string& dir, int number) {
  const std::string name = std::to_string(number) + ".msg";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string found = entry.path().filename().string();
    // The first test takes an entry of any kind; the second adds regular files that spell the
    // number otherwise, such as 0012.Msg for 12. An entry that meets both is counted once.
    if (equals_ignoring_case(found, name) || (entry.is_regular_file() && is_message_name(found) &&
                                              message_file_number(found) == number)) {
      ++count;
    }
  }
  return count;
}

TEST(UsedNumbersCacheTest, CountsEverythingInTheWayOfANumberAsTheDirectoryHoldsIt) {
  TempDir dir;
  const std::string path = dir.path() + "/";
  FakeFileSystem files;
  UsedNumbersCache cache(files);
  EXPECT_EQ(cache.entries_for(path, 5, true), std::nullopt);  // not following it yet
  cached(cache, path);
  auto all_changes = changes();
  all_changes.push_back({"fifo in other case", [](const TempDir& d) { d.make_fifo("17.MSG"); }});
  all_changes.push_back(
      {"dangling link", [](const TempDir& d) { d.make_link(d.file("none"), "18.Msg"); }});
  all_changes.push_back({"beyond the scan", [](const TempDir& d) { d.write("32000.MSG"); }});
  // The tables end at 4001 * 8 = 32008 entries, so this name is kept in other_names_ and must not
  // disturb the numbers asked about below.
  all_changes.push_back({"beyond the numbers", [](const TempDir& d) { d.write("40000.msg"); }});
  all_changes.push_back({"hexadecimal", [](const TempDir& d) { d.write("$13.MSG"); }});
  all_changes.push_back({"a letter name", [](const TempDir& d) { d.write("abc.msg"); }});
  all_changes.push_back({"two forms go", [](const TempDir& d) {
                           fs::remove(d.file("$13.MSG"));
                           fs::remove(d.file("17.MSG"));
                         }});
  for (const auto& [what, change] : all_changes) {
    change(dir);
    for (int n : {5, 12, 13, 14, 15, 16, 17, 18, 19, 32000}) {
      // With 5.msg and 5.MSG there are 2 forms, 2 counted names and 2 counted forms: 2 + 2 - 2 =
      // 2. The directory 14.msg gives 1 + 0 - 0 = 1, and 0012.Msg gives 0 + 1 - 0 = 1 for number
      // 12.
      EXPECT_EQ(cache.entries_for(path, n, true), entries_in_the_way(dir.path(), n))
          << what << ", number " << n;
    }
  }
  // The caller's own rename is taken as reported, without a look at the file.
  dir.write("tmp");
  // Any number would do here: the call is made to empty the queue of reports. It must precede
  // renamed_here, because each completed look at the changes forgets the announced name.
  cache.entries_for(path, 1, true);
  fs::rename(dir.file("tmp"), dir.file("20.msg"));
  cache.renamed_here("20.msg");
  files.reset_counts();
  EXPECT_EQ(cache.entries_for(path, 20, true), 1);
  EXPECT_EQ(files.calls(FsOp::stat), 0);
}

TEST(UsedNumbersCacheTest, ReadsTheDirectoryOnceWhileItCanFollowIt) {
  TempDir dir;
  const std::string path = dir.path() + "/";
  FakeFileSystem files;
  UsedNumbersCache cache(files);
  for (int n = 1; n <= 50; ++n) {
    dir.write(std::to_string(n) + ".msg");
    cached(cache, path);
  }
  EXPECT_EQ(files.calls(FsOp::list_dir), 1);
}

TEST(UsedNumbersCacheTest, WithoutChangeReportsEveryFillReadsTheDirectory) {
  TempDir dir;
  const std::string path = dir.path() + "/";
  FakeFileSystem files;
  // With no watch open, fill marks its own result invalid as soon as it has handed it over, so the
  // next fill starts again from the listing.
  files.fail(FsOp::watch, 100, 1000 + 38);
  UsedNumbersCache cache(files);
  for (const auto& [what, change] : changes()) {
    change(dir);
    EXPECT_EQ(cached(cache, path), full_scan(files, path)) << what;
  }
  // Each of the 11 changes costs two listings, one by the cache and one by full_scan, 22 in all.
  EXPECT_EQ(files.calls(FsOp::list_dir), 2 * static_cast<int>(changes().size()));
}

TEST(UsedNumbersCacheTest, DirectoryReplacedOrAnotherDirectory) {
  TempDir dir;
  fs::create_directory(dir.file("a"));
  fs::create_directory(dir.file("b"));
  dir.write("a/3.msg");
  dir.write("b/4.msg");
  FakeFileSystem files;
  UsedNumbersCache cache(files);
  const std::string a = dir.file("a") + "/";
  const std::string b = dir.file("b") + "/";
  EXPECT_EQ(cached(cache, a), full_scan(files, a));
  EXPECT_EQ(cached(cache, b), full_scan(files, b));
  // The directory moves away and another takes its name.
  fs::rename(dir.file("b"), dir.file("old"));
  fs::create_directory(dir.file("b"));
  dir.write("b/9.msg");
  // The path is still the string kept in dir_, so only the watch can tell that the directory was
  // replaced. Were that missed, 4 would stay in use and 9 would not be seen.
  EXPECT_EQ(cached(cache, b), full_scan(files, b));
}

TEST(UsedNumbersCacheTest, AFollowedFileIsToldChangedByEveryChangeAndOnlyThen) {
  const std::vector<std::pair<std::string, std::function<void(const TempDir&)>>> cases = {
      {"nothing", [](const TempDir&) {}},
      {"a message stored beside it", [](const TempDir& d) { d.write("mail/3.msg"); }},
      {"bytes rewritten", [](const TempDir& d) { d.write("tpl.txt", "Howdy\r\n"); }},
      {"times set", [](const TempDir& d) { fs::last_write_time(d.file("tpl.txt"), {}); }},
      {"permissions",
       [](const TempDir& d) { fs::permissions(d.file("tpl.txt"), fs::perms::owner_read); }},
      {"deleted", [](const TempDir& d) { fs::remove(d.file("tpl.txt")); }},
      {"renamed away", [](const TempDir& d) { fs::rename(d.file("tpl.txt"), d.file("x")); }},
      {"another renamed over it",
       [](const TempDir& d) {
         d.write("new.txt", "Other\r\n");
         fs::rename(d.file("new.txt"), d.file("tpl.txt"));
       }},
  };
  for (const auto& [what, change] : cases) {
    // A new directory and cache for each case, since several changes leave no tpl.txt to follow.
    TempDir dir;
    fs::create_directory(dir.file("mail"));
    dir.write("tpl.txt", "Hello\r\n");
    FakeFileSystem files;
    UsedNumbersCache cache(files);
    const std::string mail = dir.file("mail") + "/";
    cached(cache, mail);
    // This works only after the fill above, which opened the watch that the file is added to.
    ASSERT_TRUE(cache.follow_file(dir.file("tpl.txt"))) << what;
    change(dir);
    cached(cache, mail);  // the look that reads the reports
    EXPECT_EQ(cache.file_unchanged(), what == "nothing" || what == "a message stored beside it")
        << what;
  }

  // Only a regular file is followed, never through a link; and nothing without a
  // directory followed.
  TempDir dir;
  dir.write("tpl.txt");
  dir.make_link("tpl.txt", "link");
  FakeFileSystem files;
  UsedNumbersCache cache(files);
  EXPECT_FALSE(cache.follow_file(dir.file("tpl.txt")));
  cached(cache, dir.path() + "/");
  EXPECT_FALSE(cache.follow_file(dir.file("link")));
  EXPECT_FALSE(cache.follow_file(dir.path()));
  // A refused file_follow leaves file_changed_ false as well, so the answer has to come from
  // file_followed_.
  EXPECT_FALSE(cache.file_unchanged());
}

}  // namespace
}  // namespace pellmor
