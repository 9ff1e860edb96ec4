// rollcall taking what a network publishes each week: a difference to last week's list,
// a ZIP archive, a list whose first line carries its check number; and point lists that
// give no zone.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "converter/node_diff.h"
#include "converter/rollcall.h"
#include "files/fake_file_system.h"
#include "testing/console_capture.h"
#include "testing/temp_dir.h"
#include "testing/test_data.h"
#include "testing/zip_archive.h"

namespace pellmor {
namespace {

const std::string kBanner =
    "Converter from node/point list to Pellmor's mail list, Version 1.0 for OS/2\n"
    "Copyright (C) the Pellmor developers\n";

class RollcallUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    PELLMOR_REQUIRE_SHARED_TESTDATA();
    week_ = (test_support::shared_testdata() / "nodediff").string();
  }
  std::string path(const std::string& name) const { return temp_.file(name); }
  std::string shared(const std::string& name) const {
    return test_support::read_whole_file(week_ + "/" + name);
  }
  int run(const std::vector<std::string>& args) {
    out_ = std::make_unique<test_support::ConsoleCapture>();
    return run_rollcall(args, files_, out_->console(), out_->console());
  }

  std::string week_;
  test_support::TempDir temp_;
  FakeFileSystem files_;
  std::unique_ptr<test_support::ConsoleCapture> out_;
};

TEST_F(RollcallUpdateTest, TheWeeksDifferenceGivesTheNextListAndItsEntries) {
  temp_.write("NODELIST.093", shared("tqwnet.093"));
  temp_.write("NODEDIFF.135", shared("tqwnet.d35"));
  ASSERT_EQ(run({path("tqwnet.135.lst"), week_ + "/tqwnet.135"}), 1);  // arguments swapped
  ASSERT_EQ(run({week_ + "/tqwnet.135", path("finished.lst")}), 0);

  ASSERT_EQ(run({"--update", "--apply=" + path("NODEDIFF.135"), path("NODELIST.093"),
                 path("applied.lst")}),
            0)
      << out_->errors();
  EXPECT_EQ(out_->text(), kBanner + "Updated list " + path("NODELIST.135") + " written.\n" +
                              "Nodelist " + path("NODELIST.093") + " with " + path("NODEDIFF.135") +
                              " converted.\n");
  EXPECT_EQ(temp_.read("NODELIST.135"), shared("tqwnet.135"));
  EXPECT_EQ(temp_.read("applied.lst"), temp_.read("finished.lst"));

  // Once more: the list is there already, with the same bytes; the old one stays too.
  ASSERT_EQ(
      run({"--update", "--apply=" + path("NODEDIFF.135"), path("NODELIST.093"), path("again.lst")}),
      0);
  EXPECT_EQ(out_->text().find("Updated list"), std::string::npos);
  EXPECT_EQ(temp_.read("NODELIST.093"), shared("tqwnet.093"));

  // The archive of the finished list converts like the list.
  ASSERT_EQ(run({week_ + "/tqwnet.z35", path("unpacked.lst")}), 0) << out_->errors();
  EXPECT_EQ(temp_.read("unpacked.lst"), temp_.read("finished.lst"));
}

// An output named as the updated list would have replaced it: refused before anything is
// written, whether the name is given as the list's or by another way to its directory.
TEST_F(RollcallUpdateTest, AnOutputNamedAsTheUpdatedListIsRefused) {
  temp_.write("NODELIST.093", shared("tqwnet.093"));
  temp_.write("NODEDIFF.135", shared("tqwnet.d35"));
  for (const std::string& output : {path("NODELIST.135"), temp_.path() + "/./NODELIST.135"}) {
    EXPECT_EQ(run({"--update", "--apply=" + path("NODEDIFF.135"), path("NODELIST.093"), output}),
              1);
    EXPECT_EQ(out_->errors(),
              "Output and updated list are the same file: " + path("NODELIST.135") + "\n");
    EXPECT_EQ(temp_.names(), (std::set<std::string>{"NODELIST.093", "NODEDIFF.135"}));
  }
  // Without --update nothing is written beside the list: the name is the sysop's to use.
  EXPECT_EQ(run({"--apply=" + path("NODEDIFF.135"), path("NODELIST.093"), path("NODELIST.135")}), 0)
      << out_->errors();
}

TEST_F(RollcallUpdateTest, TheNewestListIsFoundWithTheDifferencesAfterIt) {
  temp_.write("NODELIST.093", shared("tqwnet.093"));
  temp_.write("NODEDIFF.Z35", test_support::make_zip({{"NODEDIFF.135", shared("tqwnet.d35")}}));
  ASSERT_EQ(run({"--update", path("NODELIST"), path("out.lst")}), 0) << out_->errors();
  EXPECT_EQ(out_->text(), kBanner + "Updated list " + path("NODELIST.135") + " written.\n" +
                              "Nodelist " + path("NODELIST.093") + " with " + path("NODEDIFF.Z35") +
                              " converted.\n");
  EXPECT_EQ(temp_.read("NODELIST.135"), shared("tqwnet.135"));

  // Next week the new list is the newest, and no difference follows it yet.
  ASSERT_EQ(run({"--update", path("NODELIST"), path("out.lst")}), 0) << out_->errors();
  EXPECT_EQ(out_->text(), kBanner + "Nodelist " + path("NODELIST.135") + " converted.\n");
}

TEST_F(RollcallUpdateTest, AWrongOrDamagedDifferenceWritesNothing) {
  std::string changed = shared("tqwnet.d35");
  changed.replace(changed.find("StingRay"), 8, "Sting_Ra");
  temp_.write("NODELIST.093", shared("tqwnet.093"));
  temp_.write("NODELIST.135", shared("tqwnet.135"));
  temp_.write("CHANGED.135", changed);
  temp_.write("NODEDIFF.135", shared("tqwnet.d35"));
  temp_.write("out.lst", "Old_Entry                               2:5020/9\r\n");
  const struct {
    std::string list;
    std::string difference;
    std::string line;
  } cases[] = {
      {"NODELIST.135", "NODEDIFF.135",
       path("NODEDIFF.135") + " does not apply to " + path("NODELIST.135")},
      {"NODELIST.093", "CHANGED.135",
       path("NODELIST.093") + " with " + path("CHANGED.135") + ": CRC 20577 on its first line, "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run({"--update", path(c.list), "--apply=" + path(c.difference), path("out.lst")}), 1);
    EXPECT_TRUE(out_->errors().starts_with(c.line)) << out_->errors();
    EXPECT_EQ(temp_.read("out.lst"), "Old_Entry                               2:5020/9\r\n");
  }
  EXPECT_EQ(temp_.names(), (std::set<std::string>{"NODELIST.093", "NODELIST.135", "CHANGED.135",
                                                  "NODEDIFF.135", "out.lst"}));
}

// A difference is applied as the old list is read: what is wrong with it shows only at the
// list's end, and still nothing is written, the updated list's new file neither.
TEST_F(RollcallUpdateTest, AFaultFoundAtTheListsEndWritesNothing) {
  const std::string difference = shared("tqwnet.d35");
  const std::size_t last = difference.rfind("C54");
  ASSERT_NE(last, std::string::npos);
  std::string changed = difference;
  changed.replace(changed.find("StingRay"), 8, "Sting_Ra");
  temp_.write("NODELIST.093", shared("tqwnet.093"));
  temp_.write("CHANGED.135", changed);
  temp_.write("LONG.135", difference.substr(0, last) + "C55\r\n");
  temp_.write("SHORT.135", difference.substr(0, last) + "C53\r\n");
  temp_.write("out.lst", "Old_Entry                               2:5020/9\r\n");
  const std::set<std::string> names = temp_.names();
  const struct {
    const char* difference;
    std::string line;
  } cases[] = {
      {"CHANGED.135",
       path("NODELIST.093") + " with " + path("CHANGED.135") + ": CRC 20577 on its first line, "},
      {"LONG.135", path("LONG.135") + " is damaged: line " +
                       std::to_string(published_lines(difference).size()) +
                       ": C55 runs past the end of the old list\n"},
      {"SHORT.135", path("SHORT.135") + " is damaged: line " +
                        std::to_string(published_lines(difference).size()) +
                        ": it ends before the old list does (1 lines of it left)\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& output : {path("out.lst"), std::string("-")}) {
      EXPECT_EQ(run({"--update", "--apply=" + path(c.difference), path("NODELIST.093"), output}),
                1);
      EXPECT_TRUE(out_->errors().starts_with(c.line)) << out_->errors();
      EXPECT_EQ(out_->text(), kBanner) << c.difference;  // no entry on standard output either
      EXPECT_EQ(temp_.read("out.lst"), "Old_Entry                               2:5020/9\r\n");
      EXPECT_EQ(temp_.names(), names) << c.difference;
    }
  }
}

TEST_F(RollcallUpdateTest, AListWithAWrongCheckNumberIsWarnedOrWithStrictRefused) {
  const std::string retrox =
      (test_support::shared_testdata() / "nodelists" / "retrox-2022-070.retrox.070").string();
  const std::string warning =
      retrox + ": CRC 47145 on its first line, 587 computed: the list may be damaged\n";
  ASSERT_EQ(run({retrox, path("out.lst")}), 0);
  EXPECT_EQ(out_->errors(), warning);
  EXPECT_TRUE(temp_.has("out.lst"));
  ASSERT_EQ(run({"--strict", retrox, path("strict.lst")}), 1);
  EXPECT_EQ(out_->errors(), warning);
  EXPECT_FALSE(temp_.has("strict.lst"));

  // Lists that match, and lists without the number, pass without a word.
  for (const std::string& list :
       {week_ + "/tqwnet.135",
        (test_support::shared_testdata() / "pointlists" / "pnt1998.pvt").string()}) {
    ASSERT_EQ(run({"--strict", list, path("ok.lst")}), 0) << list;
    EXPECT_EQ(out_->errors(), "") << list;
  }
}

TEST(RollcallDefaultZoneTest, EntriesWithoutAZoneGetTheDefault) {
  test_support::TempDir temp;
  FakeFileSystem files;
  temp.write("points", "Boss,2:5020/1234\r\n,1,S,L,Olga\r\n");
  temp.write("regional", "Host,5020\r\n,1,S,L,Ivan\r\nZone,3\r\n,2,S,L,Petr\r\n");
  const struct {
    const char* list;
    std::vector<std::string> words;
    std::string entries;
  } cases[] = {
      {"regional",
       {},
       "Ivan                                    :5020/1\r\n"
       "Petr                                    3:3/2\r\n"},
      {"regional",
       {"--default-zone=2"},
       "Ivan                                    2:5020/1\r\n"
       "Petr                                    3:3/2\r\n"},
  };
  for (const auto& c : cases) {
    test_support::ConsoleCapture out;
    std::vector<std::string> args = c.words;
    args.push_back(temp.file(c.list));
    args.push_back(temp.file("out.lst"));
    ASSERT_EQ(run_rollcall(args, files, out.console(), out.console()), 0) << out.errors();
    EXPECT_EQ(temp.read("out.lst"), c.entries);
    // The closing line is the one of every conversion.
    EXPECT_TRUE(out.text().ends_with(" converted.\n"));
  }
}

}  // namespace
}  // namespace pellmor
