/*
 * Puts two flags on one name in a temporary directory and checks the files there as well as the
 * outcomes. The fake file system supplies a refusal on demand, and utime gives a real file the age
 * by which staleness is judged. The second test follows the order a leftover flag calls for:
 * stale, then remove_stale, then take.
 */
#include "packet/busy_flag.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <set>

#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

TEST(BusyFlagTest, OneHolderAtATimeAndNothingLeftOnceReleased) {
  test_support::TempDir dir;
  FakeFileSystem fs;
  std::uint16_t code = 0;
  {
    BusyFlag ours(fs, dir.file("139c0001.bsy"));
    ASSERT_EQ(ours.take(code), BusyFlag::Outcome::taken);
    BusyFlag theirs(fs, dir.file("139c0001.bsy"));
    EXPECT_EQ(theirs.take(code), BusyFlag::Outcome::busy);
    EXPECT_FALSE(theirs.held());
    EXPECT_EQ(dir.names(), std::set<std::string>{"139c0001.bsy"});
  }  // released as it goes; the one that never held it removes nothing
  EXPECT_TRUE(dir.names().empty());

  fs.fail(FsOp::create, 1, io_code::access_denied);  // refused, but not because it is held
  BusyFlag refused(fs, dir.file("139c0001.bsy"));
  EXPECT_EQ(refused.take(code), BusyFlag::Outcome::failed);
  EXPECT_EQ(code, io_code::access_denied);
}

TEST(BusyFlagTest, AFlagTwelveHoursOldIsStale) {
  test_support::TempDir dir;
  dir.write("139c0001.bsy");
  FakeFileSystem fs;
  BusyFlag flag(fs, dir.file("139c0001.bsy"));
  const std::int64_t now = std::time(nullptr);
  EXPECT_FALSE(flag.stale(now));
  const utimbuf old{now - kStaleBusyFlagAge, now - kStaleBusyFlagAge};
  ASSERT_EQ(utime(dir.file("139c0001.bsy").c_str(), &old), 0);
  // The flag's age here is 43199 seconds, one short of the limit; measured at `now` it is exactly
  // 43200, which already counts as stale.
  EXPECT_FALSE(flag.stale(now - 1));
  EXPECT_TRUE(flag.stale(now));
  EXPECT_EQ(flag.remove_stale(), 0);
  std::uint16_t code = 0;
  EXPECT_EQ(flag.take(code), BusyFlag::Outcome::taken);
}

}  // namespace
}  // namespace pellmor
