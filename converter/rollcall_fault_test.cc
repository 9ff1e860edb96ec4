// Every call that a conversion makes to the file system, made to fail in turn: the list is
// then either written whole or the run says it failed, leaving the old list as it was,
// the input untouched and no new file behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "converter/list_crc.h"
#include "converter/rollcall.h"
#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "testing/console_capture.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using Fault = std::function<void(FakeFileSystem&)>;

// Makes the `number`-th call of `op` from now meet `fault` (which acts on that call).
void at_call(FakeFileSystem& files, FsOp op, int number, Fault fault) {
  if (number <= 1) {
    files.before_next(op, [&files, fault] { fault(files); });
  } else {
    files.before_next(op, [&files, op, number, fault] { at_call(files, op, number - 1, fault); });
  }
}

// A nodelist of several read blocks, whose address list takes several write blocks.
std::string big_nodelist() {
  std::string list = ";A made-up nodelist\r\nZone,2\r\nHost,5020\r\n";
  for (int node = 1; node <= 6000; ++node) {
    list += "," + std::to_string(node) + ",Station,Moscow,Sysop_" + std::to_string(node) +
            ",7-095-000,9600,CM\r\n";
  }
  return list + "\x1A";
}

struct Scenario {
  const char* what;
  const char* input_typed;  // as on the command line
  const char* input_file;   // the file it leads to
  bool old_output;          // a list to replace is there
  // The calls that may fail without failing the run: the lookups before a list is opened
  // (the first `lookups` stats), closes of files only read (all but the `output_close`-th),
  // the permissions of the replacement and the search for leftovers.
  int lookups;
  int output_close;
  // The listing that looks for new files left by killed runs, which may fail too.
  int leftovers_listing;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.what; }

class RollcallFaultSweep : public testing::TestWithParam<Scenario> {
 protected:
  int run(FakeFileSystem& files, std::string& errors) {
    test_support::ConsoleCapture out;
    test_support::ConsoleCapture err;
    const int status = run_rollcall({temp_.file(GetParam().input_typed), temp_.file("mail.lst")},
                                    files, out.console(), err.console());
    errors = out.errors() + err.errors();
    return status;
  }

  void set_up_files() {
    temp_.write(GetParam().input_file, list_);
    if (GetParam().old_output) {
      temp_.write("mail.lst", kOld);
    } else if (temp_.has("mail.lst")) {
      std::filesystem::remove(temp_.file("mail.lst"));
    }
  }

  static constexpr const char* kOld = "Old_Entry                               2:5020/9\r\n";
  test_support::TempDir temp_;
  const std::string list_ = big_nodelist();
};

TEST_P(RollcallFaultSweep, EveryFailedCallLeavesAWholeListOrAReportedFailure) {
  const Scenario& scenario = GetParam();
  set_up_files();
  FakeFileSystem counting;
  std::string errors;
  ASSERT_EQ(run(counting, errors), 0) << errors;
  const std::string converted = temp_.read("mail.lst");
  ASSERT_GT(converted.size(), 200000u);
  const std::set<std::string> names = temp_.names();

  std::vector<std::pair<FsOp, int>> calls;
  for (std::size_t op = 0; op < fs_op_count; ++op) {
    const int count = counting.calls(static_cast<FsOp>(op));
    for (int number = 1; number <= count; ++number)
      calls.emplace_back(static_cast<FsOp>(op), number);
  }
  ASSERT_GT(calls.size(), 15u);

  for (const auto& [op, number] : calls) {
    std::vector<std::pair<std::string, Fault>> faults = {
        {"fails", [op](FakeFileSystem& f) { f.fail(op, 1, dos_error_code(EIO)); }}};
    if (op == FsOp::write) {
      faults.emplace_back("writes short", [](FakeFileSystem& f) { f.short_writes(1, 100); });
    }
    for (const auto& [how, fault] : faults) {
      const std::string what = std::string(scenario.what) + ": " + fs_op_name(op) + " " +
                               std::to_string(number) + " " + how;
      set_up_files();
      FakeFileSystem files;
      at_call(files, op, number, fault);
      const int status = run(files, errors);
      const bool may_pass = (op == FsOp::stat && number <= scenario.lookups) ||
                            (op == FsOp::close && number != scenario.output_close) ||
                            (op == FsOp::list_dir && number == scenario.leftovers_listing) ||
                            op == FsOp::set_mode;
      if (!may_pass) {
        EXPECT_NE(status, 0) << what;
      }
      if (status == 0) {
        EXPECT_EQ(temp_.read("mail.lst"), converted) << what;
        EXPECT_EQ(errors, "") << what;
      } else {
        EXPECT_NE(errors, "") << what;
        if (scenario.old_output) {
          EXPECT_EQ(temp_.read("mail.lst"), kOld) << what;
        } else {
          EXPECT_FALSE(temp_.has("mail.lst")) << what;
        }
      }
      EXPECT_EQ(temp_.read(scenario.input_file), list_) << what;
      std::set<std::string> expected = names;
      if (status != 0 && !scenario.old_output) expected.erase("mail.lst");
      EXPECT_EQ(temp_.names(), expected) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RollcallFaultSweep,
                         testing::Values(Scenario{"replacing a list", "NODELIST.362",
                                                  "NODELIST.362", true, 3, 2, 1},
                                         Scenario{"the newest list into a new file", "NODELIST",
                                                  "NODELIST.362", false, 4, 1, 3}),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.old_output ? "ReplacingAList"
                                                                    : "NewestListIntoANewFile");
                         });

// The week after big_nodelist(), made by a difference: every call of a run that applies it
// and keeps the new list, made to fail in turn, leaves the address list and the new list
// whole or not there, and no other file behind.
TEST(RollcallDifferenceFaultSweep, EveryFailedCallLeavesWholeListsOrAReportedFailure) {
  test_support::TempDir temp;
  const std::string old_list = big_nodelist();
  const std::string old_first = old_list.substr(0, old_list.find('\r'));
  std::string body = old_list.substr(old_first.size() + 2);
  body.pop_back();  // the end-of-file byte
  const std::string moved = ",6000,Station,Moscow,Sysop_6000,7-095-000,9600,CM\r\n";
  body.replace(body.find(moved), moved.size(), ",6000,Moved,Moscow,Sysop_6000,-,9600,CM\r\n");
  ListCrc crc;
  crc.feed(";A first line -- Day number 1 : 0\r\n" + body);
  const std::string new_first =
      ";A made-up nodelist -- Day number 107 : " + std::to_string(crc.computed());
  const std::string difference = old_first + "\r\nD1\r\nA1\r\n" + new_first +
                                 "\r\nC6001\r\nD1\r\nA1\r\n" +
                                 ",6000,Moved,Moscow,Sysop_6000,-,9600,CM\r\n";
  const auto set_up_files = [&] {
    for (const std::string& name : temp.names()) std::filesystem::remove(temp.file(name));
    temp.write("NODELIST.100", old_list);
    temp.write("NODEDIFF.107", difference);
  };
  const auto run = [&](FakeFileSystem& files, std::string& errors) {
    test_support::ConsoleCapture out;
    const int status = run_rollcall({"--update", "--apply=" + temp.file("NODEDIFF.107"),
                                     temp.file("NODELIST.100"), temp.file("mail.lst")},
                                    files, out.console(), out.console());
    errors = out.errors();
    return status;
  };

  set_up_files();
  FakeFileSystem counting;
  std::string errors;
  ASSERT_EQ(run(counting, errors), 0) << errors;
  const std::string converted = temp.read("mail.lst");
  ASSERT_GT(converted.size(), 200000u);
  EXPECT_EQ(temp.read("NODELIST.107"), new_first + "\r\n" + body + "\x1A");
  ASSERT_GT(counting.calls(FsOp::read), 5);  // the old list takes several

  for (std::size_t op = 0; op < fs_op_count; ++op) {
    for (int number = 1; number <= counting.calls(static_cast<FsOp>(op)); ++number) {
      const std::string what =
          std::string(fs_op_name(static_cast<FsOp>(op))) + " " + std::to_string(number);
      set_up_files();
      FakeFileSystem files;
      at_call(files, static_cast<FsOp>(op), number,
              [op](FakeFileSystem& f) { f.fail(static_cast<FsOp>(op), 1, dos_error_code(EIO)); });
      const int status = run(files, errors);
      if (status == 0) {
        EXPECT_EQ(errors, "") << what;
        EXPECT_EQ(temp.read("mail.lst"), converted) << what;
      } else {
        EXPECT_NE(errors, "") << what;
        EXPECT_FALSE(temp.has("mail.lst")) << what;
      }
      // The new list is whole when it is there; nothing else is left.
      if (temp.has("NODELIST.107")) {
        EXPECT_EQ(temp.read("NODELIST.107"), new_first + "\r\n" + body + "\x1A") << what;
      }
      std::set<std::string> names = temp.names();
      names.erase("mail.lst");
      names.erase("NODELIST.107");
      EXPECT_EQ(names, (std::set<std::string>{"NODELIST.100", "NODEDIFF.107"})) << what;
    }
  }
}

}  // namespace
}  // namespace pellmor
