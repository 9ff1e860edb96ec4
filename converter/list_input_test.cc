/*
 * Builds tiny weeks of nodelists in a temporary directory and follows them through
 * prepare_input(), a full read of the source and finish_input(), comparing the bytes given, the
 * names and check numbers told, and the file kept. The order matters: the check number is known
 * once the source has been read, and the writer's finish() comes after that. The fixture holds the
 * directory, a file system that can be told to fail, and the input last prepared. Further tests
 * drive UpdatedListWriter alone and run a real week from the shared test data.
 */
#include "converter/list_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/updated_list.h"
#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "testing/temp_dir.h"
#include "testing/test_data.h"
#include "testing/zip_archive.h"

namespace pellmor {
namespace {

// A list longer than the 100-byte buffer takes several reads. The end of the source and a failed
// read both stop the loop, so the bytes alone do not tell one from the other.
std::string read_through(ByteSource& source) {
  std::string bytes;
  char buffer[100];
  std::size_t got = 0;
  while (source.read(buffer, sizeof buffer, got) && got > 0) bytes.append(buffer, got);
  return bytes;
}

// A small week: the list of day 100, its difference and the list of day 107, each with
// the right check number on its first line.
struct Week {
  std::string old_list;
  std::string difference;
  std::string new_list;
};

// The check number is computed with a 0 in its place on the first line, and then written there.
// That works because the first line's text does not enter the number; if it did, putting the
// result in would make it wrong. The closing 0x1A is added afterwards and is not counted either.
std::string with_header(const std::string& title, const std::string& body) {
  const std::string first = ";A " + title + " : 0";
  ListCrc crc;
  crc.feed(first + "\r\n" + body);
  return ";A " + title + " : " + std::to_string(crc.computed()) + "\r\n" + body + "\x1A";
}

// The week after `old_list`: the list of `day`, whose one node has `sysop`, and the
// difference that makes it.
Week week_after(const std::string& old_list, const std::string& day, const std::string& sysop) {
  Week week;
  week.old_list = old_list;
  const std::string node = ",1,A,B," + sysop + ",-,9600\r\n";
  week.new_list = with_header("Net -- Day number " + day, "Zone,2\r\nHost,5020\r\n" + node);
  const std::string old_first = old_list.substr(0, old_list.find('\r'));
  const std::string new_first = week.new_list.substr(0, week.new_list.find('\r'));
  // `old_list` must have the four lines these commands count on. D1 and A1 swap the first line, C2
  // copies Zone and Host, and the last D1 and A1 swap the node, which uses up 1 + 2 + 1 = 4 old
  // lines.
  week.difference = old_first + "\r\nD1\r\nA1\r\n" + new_first + "\r\nC2\r\nD1\r\nA1\r\n" + node;
  return week;
}

Week small_week() {
  return week_after(
      with_header("Net -- Day number 100", "Zone,2\r\nHost,5020\r\n,1,A,B,Old_One,-,9600\r\n"),
      "107", "New_One");
}

class ListInputTest : public testing::Test {
 protected:
  InputProblem prepare(InputRequest request) {
    prepared_ = PreparedInput();
    return prepare_input(fs_, request, prepared_);
  }
  // Prepares the input and reads it through: what prepare or the differences found.
  InputProblem prepare_and_read(InputRequest request) {
    // Without a prepared source there is nothing to read, so the problem is returned at once and
    // `read_` keeps the bytes of an earlier call.
    if (InputProblem problem = prepare(std::move(request));
        problem.kind != InputProblem::Kind::none) {
      return problem;
    }
    // This comes before finish_input(), which reads whatever is still unread: the other way round,
    // `read_` would miss the list.
    read_ = read_through(*prepared_.source);
    return finish_input(fs_, prepared_);
  }
  InputRequest request(const std::string& name, std::vector<std::string> differences = {}) {
    InputRequest r;
    r.name = temp_.file(name);
    r.typed = r.name;
    r.keep_made = true;
    for (const std::string& d : differences) r.differences.push_back(temp_.file(d));
    return r;
  }
  // The line of a refusal, with the directory taken out.
  std::string line_of(const InputProblem& problem) {
    std::string line = problem.line;
    for (std::size_t at; (at = line.find(temp_.path() + "/")) != std::string::npos;) {
      line.erase(at, temp_.path().size() + 1);
    }
    return line;
  }

  // Members are destroyed in reverse order, so `prepared_`, with its source or unfinished writer
  // over `fs_`, goes before the file system and the directory it works in.
  test_support::TempDir temp_;
  FakeFileSystem fs_;
  PreparedInput prepared_;
  std::string read_;
};

TEST_F(ListInputTest, AListIsReadAsItIsAndChecked) {
  const Week week = small_week();
  temp_.write("NODELIST.100", week.old_list);
  ASSERT_EQ(prepare(request("NODELIST.100")).kind, InputProblem::Kind::none);
  // The whole list has to pass through the source first, since the check number is computed from
  // the bytes as they are read.
  EXPECT_EQ(read_through(*prepared_.source), week.old_list);
  EXPECT_TRUE(check_list_crc(prepared_.checked->crc()).checked);
  EXPECT_TRUE(check_list_crc(prepared_.checked->crc()).matches());
  EXPECT_FALSE(prepared_.made);
}

TEST_F(ListInputTest, ArchivesAreUnpackedAndDifferencesApplied) {
  const Week week = small_week();
  temp_.write("NODELIST.100", week.old_list);
  temp_.write("NODEDIFF.107", week.difference);
  temp_.write("NODEDIFF.Z07", test_support::make_zip({{"NODEDIFF.107", week.difference}}));
  temp_.write("NODELIST.Z07", test_support::make_zip({{"NODELIST.107", week.new_list}}));

  InputRequest unkept = request("NODELIST.Z07");
  unkept.keep_made = false;
  ASSERT_EQ(prepare(unkept).kind, InputProblem::Kind::none);
  EXPECT_FALSE(prepared_.made);
  // A list without a day number on its first line is read from its archive, not kept.
  temp_.write("POINTS.ZIP", test_support::make_zip({{"POINTS.TXT", "Boss,2:5020/1\r\n"}}));
  ASSERT_EQ(prepare(request("POINTS.ZIP")).kind, InputProblem::Kind::none);
  EXPECT_EQ(read_through(*prepared_.source), "Boss,2:5020/1\r\n");
  EXPECT_FALSE(prepared_.made);
  ASSERT_EQ(prepare_and_read(request("NODELIST.Z07")).kind, InputProblem::Kind::none);
  EXPECT_EQ(read_, week.new_list);
  EXPECT_TRUE(prepared_.made);
  EXPECT_EQ(prepared_.made_name, temp_.file("NODELIST.107"));
  // The list is kept as it is read.
  EXPECT_EQ(prepared_.updated->finish().status, UpdateResult::Status::written);
  EXPECT_EQ(temp_.read("NODELIST.107"), week.new_list);

  for (const char* difference : {"NODEDIFF.107", "NODEDIFF.Z07"}) {
    ASSERT_EQ(prepare_and_read(request("NODELIST.100", {difference})).kind,
              InputProblem::Kind::none);
    EXPECT_EQ(prepared_.name, temp_.file("NODELIST.100") + " with " + temp_.file(difference));
    EXPECT_EQ(read_, week.new_list);
    EXPECT_TRUE(check_list_crc(prepared_.checked->crc()).matches());
    EXPECT_EQ(prepared_.made_name, temp_.file("NODELIST.107"));
    // The first half of the test left NODELIST.107 with these same bytes, so the writer finds the
    // list there instead of writing it.
    EXPECT_EQ(prepared_.updated->finish().status, UpdateResult::Status::already_there);
  }
}

TEST_F(ListInputTest, WhatCannotBeUsedIsRefusedWithItsReason) {
  const Week week = small_week();
  std::string changed = week.difference;
  // The sysop's name is replaced by one of the same length, so each command still fits and the
  // fault shows in the check number alone.
  changed.replace(changed.rfind("New_One"), 7, "Bad_One");
  std::string arc = std::string("\x1A\x08", 2) + "NODELIST.107" + std::string(1, '\0');
  temp_.write("NODELIST.100", week.old_list);
  temp_.write("NODELIST.107", week.new_list);
  temp_.write("CHANGED.107", changed);
  temp_.write("SHORT.107", week.difference.substr(0, week.difference.rfind(",1,A,B,New_One")));
  temp_.write("NODELIST.A07", arc + std::string(30, 'x'));
  // A ZIP archive without entries is just its end record: the 4-byte signature and 18 zero bytes,
  // 22 in all.
  temp_.write("EMPTY.Z07", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  temp_.write("NODEDIFF.107", week.difference);

  // Where NODEDIFF.107 is given twice, the second is held against the list of day 107 that the
  // first one made, and is refused.
  const struct {
    const char* list;
    std::vector<std::string> differences;
    const char* line;
  } cases[] = {
      {"MISSING.100", {}, "Error opening MISSING.100: No such file or directory"},
      {"NODELIST.100", {"MISSING.107"}, "Error opening MISSING.107: No such file or directory"},
      {"NODELIST.107", {"NODEDIFF.107"}, "NODEDIFF.107 does not apply to NODELIST.107"},
      {"NODELIST.100",
       {"NODEDIFF.107", "NODEDIFF.107"},
       "NODEDIFF.107 does not apply to NODELIST.100 with NODEDIFF.107"},
      {"NODELIST.100",
       {"SHORT.107"},
       "SHORT.107 is damaged: line 7: A1 runs past the end of the difference"},
      {"NODELIST.100", {"CHANGED.107"}, ""},  // checked below: the numbers vary
      {"NODELIST.A07",
       {},
       "NODELIST.A07 is an ARC archive, which rollcall does not read: unpack it first"},
      {"EMPTY.Z07", {}, "EMPTY.Z07 is an empty archive"},
  };
  for (const auto& c : cases) {
    const InputProblem problem = prepare_and_read(request(c.list, c.differences));
    EXPECT_EQ(problem.kind, InputProblem::Kind::refused) << c.list;
    if (*c.line != '\0') {
      EXPECT_EQ(line_of(problem), c.line);
    } else {
      EXPECT_TRUE(line_of(problem).starts_with("NODELIST.100 with CHANGED.107: CRC "))
          << problem.line;
      EXPECT_TRUE(line_of(problem).ends_with(" computed: the list may be damaged")) << problem.line;
    }
  }
}

TEST_F(ListInputTest, TheDifferencesThatFollowTheNewestListAreFoundInOrder) {
  // Three weeks across the year's end: 358, then 365, then 007.
  const Week first = small_week();
  // This week starts from the list the first difference gives, so its difference opens with the
  // first line of day 107 and applies after that one. The chain is 100, 107, 007: first lines
  // settle the order, not the day numbers in the file names.
  const Week second = week_after(first.new_list, "007", "Newest");
  temp_.write("NODELIST.100", first.old_list);
  temp_.write("nodediff.007", second.difference);  // sorted first, applied second
  temp_.write("NODEDIFF.Z07", test_support::make_zip({{"NODEDIFF.107", first.difference}}));
  temp_.write("NODEDIFF.093", "an old difference that follows no list here\r\n");
  // The list of day 014 is missing: the difference made against it is not applied, and told.
  const Week missing = week_after(second.new_list, "014", "Missing");
  temp_.write("NODEDIFF.021", week_after(missing.new_list, "021", "Later").difference);

  InputRequest r = request("NODELIST.100");
  r.typed = temp_.file("NODELIST");
  r.find_differences = true;
  // The streamed prepare(r) runs on a failure alone; on success it would replace `prepared_`,
  // which the checks below still read.
  ASSERT_EQ(prepare_and_read(r).kind, InputProblem::Kind::none) << prepare(r).line;
  EXPECT_EQ(prepared_.name, temp_.file("NODELIST.100") + " with " + temp_.file("NODEDIFF.Z07") +
                                ", " + temp_.file("nodediff.007"));
  EXPECT_EQ(read_, second.new_list);
  EXPECT_EQ(prepared_.made_name, temp_.file("NODELIST.007"));
  EXPECT_EQ(prepared_.warnings,
            std::vector<std::string>{temp_.file("NODEDIFF.021") +
                                     " follows no list here (the list is day 007): not applied"});

  // No differences beside a name that does not end in LIST.
  temp_.write("points.100", first.old_list);
  // The file has the very first line that the difference of day 107 applies to, so it is the name,
  // not the content, that keeps the differences away.
  r = request("points.100");
  r.typed = temp_.file("points");
  r.find_differences = true;
  ASSERT_EQ(prepare(r).kind, InputProblem::Kind::none);
  EXPECT_EQ(prepared_.name, temp_.file("points.100"));
  EXPECT_FALSE(prepared_.made);
}

TEST_F(ListInputTest, AFailedReadIsAnInputOutputError) {
  const Week week = small_week();
  temp_.write("NODELIST.100", week.old_list);
  temp_.write("NODEDIFF.107", week.difference);
  // The error comes back from prepare itself: the start of a file is already read there, before
  // the conversion asks for a byte.
  fs_.fail(FsOp::read, 1, 1005);
  EXPECT_EQ(prepare(request("NODELIST.100")).kind, InputProblem::Kind::io_error);
  fs_.fail(FsOp::read, 1, 1005);
  const InputProblem problem = prepare(request("NODELIST.100", {"NODEDIFF.107"}));
  EXPECT_EQ(problem.kind, InputProblem::Kind::io_error);
  EXPECT_EQ(problem.code, 1005);
}

// Writes `list` under `name` in pieces of 50 bytes, as a conversion reads it.
UpdateResult keep(FileSystem& fs, const std::string& name, std::string_view list) {
  UpdatedListWriter writer(fs, name);
  for (std::size_t at = 0; at < list.size(); at += 50) writer.write(list.substr(at, 50));
  return writer.finish();
}

TEST_F(ListInputTest, TheUpdatedListAppearsWholeAndNeverReplacesAFile) {
  const std::string list = small_week().new_list;
  EXPECT_EQ(keep(fs_, temp_.file("NODELIST.107"), list).status, UpdateResult::Status::written);
  EXPECT_EQ(temp_.read("NODELIST.107"), list);
  EXPECT_EQ(keep(fs_, temp_.file("NODELIST.107"), list).status,
            UpdateResult::Status::already_there);
  // One byte more at the end, one less, and one more at the start: an existing file must match in
  // length and content to count as the same list.
  for (const std::string& other : {list + "x", list.substr(0, list.size() - 1), "x" + list}) {
    EXPECT_EQ(keep(fs_, temp_.file("NODELIST.107"), other).status, UpdateResult::Status::taken);
  }
  EXPECT_EQ(temp_.read("NODELIST.107"), list);

  // A write cut short is told as a full disk, and neither a partial NODELIST.114 nor a working
  // file may stay behind.
  fs_.short_writes(1, 10);
  const UpdateResult full = keep(fs_, temp_.file("NODELIST.114"), list);
  EXPECT_EQ(full.status, UpdateResult::Status::failed);
  EXPECT_EQ(full.code, io_code::disk_full);
  EXPECT_EQ(temp_.names(), (std::set<std::string>{"NODELIST.107"}));

  // A list not finished (the run failed) leaves nothing behind.
  {
    UpdatedListWriter writer(fs_, temp_.file("NODELIST.121"));
    writer.write(list);
  }
  EXPECT_EQ(temp_.names(), (std::set<std::string>{"NODELIST.107"}));
}

TEST(RealWeekInputTest, TheWeeksArchiveAndDifferenceGiveTheNextList) {
  PELLMOR_REQUIRE_SHARED_TESTDATA();
  const std::string week = (test_support::shared_testdata() / "nodediff").string();
  FakeFileSystem fs;
  PreparedInput prepared;
  InputRequest request;
  request.name = week + "/tqwnet.093";
  request.differences = {week + "/tqwnet.d35"};
  request.keep_made = true;
  ASSERT_EQ(prepare_input(fs, request, prepared).kind, InputProblem::Kind::none);
  const std::string expected = test_support::read_whole_file(week + "/tqwnet.135");
  // The name is known before the source is read, since the difference carries the new first line,
  // with the new day number, near its start.
  EXPECT_EQ(prepared.made_name, week + "/tqwnet.135");
  EXPECT_EQ(read_through(*prepared.source), expected);
  EXPECT_EQ(finish_input(fs, prepared).kind, InputProblem::Kind::none);
  EXPECT_EQ(check_list_crc(prepared.checked->crc()).computed, 20577);
  // The list made is the one published beside it, byte for byte.
  EXPECT_EQ(prepared.updated->finish().status, UpdateResult::Status::already_there);
}

}  // namespace
}  // namespace pellmor
