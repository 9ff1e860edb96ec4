#include "converter/node_diff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter/list_crc.h"
#include "testing/test_data.h"

namespace pellmor {
namespace {

// A list of the first line H and the lines 1 to 5, as published.
const std::string kOld = "H\r\n1\r\n2\r\n3\r\n4\r\n5\r\n\x1A";

struct Applied {
  DiffApplier::Status status = DiffApplier::Status::applied;
  std::string fault;
  std::string list;
  std::optional<std::string> first_line;
};

// `difference` applied to `list`, the old list handed out and the new one read in pieces
// of `piece` bytes.
Applied applied_to(const std::string& list, const std::string& difference,
                   std::size_t piece = 4096) {
  DiffApplier applier(std::make_unique<StringByteSource>(list, piece), difference);
  Applied applied;
  EXPECT_TRUE(applier.begin());
  applied.first_line = applier.first_line();
  std::vector<char> buffer(piece);
  for (std::size_t got = 1; got > 0;) {
    EXPECT_TRUE(applier.read(buffer.data(), buffer.size(), got));
    applied.list.append(buffer.data(), got);
  }
  applied.status = applier.status();
  applied.fault = applier.fault();
  return applied;
}

TEST(NodeDiffTest, SplitsLinesAtAnyLineEndUpToTheEndOfFileByte) {
  const std::vector<std::string_view> lines = published_lines(
      "a\r\nb\nc\rd\r\n\r\ne\x1A"
      "f\r\n");
  const std::vector<std::string_view> expected = {"a", "b", "c", "d", "", "e"};
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(published_lines("").empty());
  EXPECT_EQ(published_lines("last").size(), 1U);
}

TEST(NodeDiffTest, EachCommandAtTheStartInTheMiddleAndAtTheEnd) {
  const struct {
    const char* commands;  // after the first line, one a line
    const char* result;    // the new list's lines, joined by blanks
  } cases[] = {
      {"D1|A1|N|C5", "N 1 2 3 4 5"},      // the usual new first line
      {"A2|N|M|C6", "N M H 1 2 3 4 5"},   // add at the start
      {"C3|A1|x|C3", "H 1 2 x 3 4 5"},    // add in the middle
      {"C6|A2|x|y", "H 1 2 3 4 5 x y"},   // add at the end
      {"C 6", "H 1 2 3 4 5"},             // copy everything, a blank before the count
      {"D2|C4", "2 3 4 5"},               // delete at the start
      {"C2|D2|C2", "H 1 4 5"},            // delete in the middle
      {"C4|D2", "H 1 2 3"},               // delete at the end
      {"D6|A1|only", "only"},             // everything replaced
      {"A0|C0|D0|C6", "H 1 2 3 4 5"},     // nothing to do
      {"C3|A1|D4|C3", "H 1 2 D4 3 4 5"},  // an added line that looks like a command
  };
  for (const auto& c : cases) {
    std::string difference = "H\r\n" + std::string(c.commands) + "\r\n";
    for (std::size_t bar; (bar = difference.find('|')) != std::string::npos;) {
      difference.replace(bar, 1, "\r\n");
    }
    std::string expected = c.result;
    for (std::size_t blank; (blank = expected.find(' ')) != std::string::npos;) {
      expected.replace(blank, 1, "\r\n");
    }
    // Read in large pieces, and in pieces shorter than a line.
    for (const std::size_t piece : {std::size_t{4096}, std::size_t{2}}) {
      const Applied result = applied_to(kOld, difference, piece);
      ASSERT_EQ(result.status, DiffApplier::Status::applied) << c.commands << ": " << result.fault;
      EXPECT_EQ(result.list, expected + "\r\n\x1A") << c.commands;
      EXPECT_EQ(result.first_line, expected.substr(0, expected.find('\r'))) << c.commands;
    }
  }
}

TEST(NodeDiffTest, DamagedAndForeignDifferencesAreRefused) {
  const struct {
    const char* difference;
    DiffApplier::Status status;
    const char* fault;
  } cases[] = {
      {"G\r\nC6\r\n", DiffApplier::Status::does_not_apply, ""},
      {"H \r\nC6\r\n", DiffApplier::Status::does_not_apply, ""},
      {"", DiffApplier::Status::damaged, "line 1: it is empty"},
      {"H\r\nC7\r\n", DiffApplier::Status::damaged, "line 2: C7 runs past the end of the old list"},
      {"H\r\nC5\r\nD2\r\n", DiffApplier::Status::damaged,
       "line 3: D2 runs past the end of the old list"},
      {"H\r\nC6\r\nA2\r\nx\r\n", DiffApplier::Status::damaged,
       "line 3: A2 runs past the end of the difference"},
      {"H\r\nC3\r\n", DiffApplier::Status::damaged,
       "line 2: it ends before the old list does (3 lines of it left)"},
      {"H\r\nC3\r\nX3\r\n", DiffApplier::Status::damaged,
       "line 3: \"X3\" is no command (A, C or D and a count)"},
      {"H\r\nC\r\n", DiffApplier::Status::damaged,
       "line 2: \"C\" is no command (A, C or D and a count)"},
      {"H\r\nC-1\r\n", DiffApplier::Status::damaged,
       "line 2: \"C-1\" is no command (A, C or D and a count)"},
      {"H\r\nC99999999999\r\n", DiffApplier::Status::damaged,
       "line 2: \"C99999999999\" is no command (A, C or D and a count)"},
  };
  for (const auto& c : cases) {
    const Applied result = applied_to(kOld, c.difference);
    EXPECT_EQ(result.status, c.status) << c.difference;
    EXPECT_EQ(result.fault, c.fault) << c.difference;
    // Nothing follows the fault: not the end-of-file byte of a whole list.
    EXPECT_FALSE(result.list.ends_with('\x1A')) << c.difference;
  }
  EXPECT_EQ(applied_to("", "H\r\nC0\r\n").status, DiffApplier::Status::does_not_apply);
}

TEST(NodeDiffTest, ANewListWithoutLinesAndLinesLongerThanAPiece) {
  const Applied empty = applied_to(kOld, "H\r\nD6\r\n");
  EXPECT_EQ(empty.status, DiffApplier::Status::applied);
  EXPECT_EQ(empty.list, "\x1A");
  EXPECT_FALSE(empty.first_line.has_value());

  // Lines of any length, longer than the old list's blocks too, come out whole.
  const std::string long_line(200000, 'x');
  const Applied result =
      applied_to("H\n" + long_line + "\r", "H\r\nC1\r\nA1\r\n" + long_line + "y\r\nC1\r\n", 1000);
  EXPECT_EQ(result.status, DiffApplier::Status::applied) << result.fault;
  EXPECT_EQ(result.list, "H\r\n" + long_line + "y\r\n" + long_line + "\r\n\x1A");
}

// Fails every read after the first `good` ones.
class FailingSource final : public ByteSource {
 public:
  FailingSource(std::string bytes, int good) : bytes_(std::move(bytes), 4), good_(good) {}
  bool read(char* buffer, std::size_t capacity, std::size_t& got) override {
    got = 0;
    return good_-- > 0 && bytes_.read(buffer, capacity, got);
  }

 private:
  StringByteSource bytes_;
  int good_;
};

TEST(NodeDiffTest, AFailedReadOfTheOldListIsNoEnd) {
  DiffApplier at_start(std::make_unique<FailingSource>(kOld, 0), "H\r\nC6\r\n");
  EXPECT_FALSE(at_start.begin());

  DiffApplier later(std::make_unique<FailingSource>(kOld, 2), "H\r\nC6\r\n");
  ASSERT_TRUE(later.begin());
  char buffer[64];
  std::size_t got = 0;
  EXPECT_FALSE(later.read(buffer, sizeof buffer, got));
  EXPECT_EQ(later.status(), DiffApplier::Status::applied);
}

class RealWeekTest : public testing::Test {
 protected:
  void SetUp() override {
    PELLMOR_REQUIRE_SHARED_TESTDATA();
    const std::filesystem::path week = test_support::shared_testdata() / "nodediff";
    old_ = test_support::read_whole_file(week / "tqwnet.093");
    difference_ = test_support::read_whole_file(week / "tqwnet.d35");
    new_ = test_support::read_whole_file(week / "tqwnet.135");
  }
  std::string old_;
  std::string difference_;
  std::string new_;
};

TEST_F(RealWeekTest, GivesTheNextListByteForByte) {
  const Applied result = applied_to(old_, difference_);
  ASSERT_EQ(result.status, DiffApplier::Status::applied) << result.fault;
  EXPECT_EQ(result.list, new_);
  const CrcCheck check = check_list_crc(result.list);
  EXPECT_TRUE(check.checked);
  EXPECT_EQ(check.computed, 20577);
  EXPECT_TRUE(check.matches());
}

TEST_F(RealWeekTest, AChangedLineIsCaughtByTheCheckAndTheWrongListRefused) {
  std::string changed = difference_;
  const std::size_t at = changed.find("StingRay");
  ASSERT_NE(at, std::string::npos);
  changed[at] = 'Z';
  const Applied result = applied_to(old_, changed);
  ASSERT_EQ(result.status, DiffApplier::Status::applied);
  EXPECT_FALSE(check_list_crc(result.list).matches());

  EXPECT_EQ(applied_to(new_, difference_).status, DiffApplier::Status::does_not_apply);
}

}  // namespace
}  // namespace pellmor
