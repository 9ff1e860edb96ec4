#include "converter/rollcall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/fake_file_system.h"
#include "files/io_error.h"
#include "testing/console_capture.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;

const std::string kBanner =
    "Converter from node/point list to Pellmor's mail list, Version 1.0 for OS/2\n"
    "Copyright (C) the Pellmor developers\n";
const std::string kUsage =
    "     USAGE: ROLLCALL [NodeList] [MailList]\n"
    "\n"
    "            [NodeList] - nodelist or pointlist\n"
    "            [MailList] - file where addresses from node/point list are stored\n";

const std::string kNodelist = "Zone,2\r\nHost,5020\r\n,1,S,L,Ivan_Petrov\r\n";
const std::string kNodelistEntries = "Ivan_Petrov                             2:5020/1\r\n";
const std::string kPointlist = "Boss,2:5020/1\r\nPoint,7,S,L,Olga\r\n";

using test_support::ConsoleCapture;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class RollcallTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return temp_.file(name); }

  int run(const std::vector<std::string>& args) {
    return run_rollcall(args, files_, out_.console(), err_.console());
  }

  test_support::TempDir temp_;
  const fs::path dir_{temp_.path()};
  FakeFileSystem files_;
  ConsoleCapture out_;
  ConsoleCapture err_;
};

TEST_F(RollcallTest, UsageScreenWithFewerThanTwoWords) {
  write_file(path("in"), kNodelist);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{path("in")}}) {
    ConsoleCapture out;
    ConsoleCapture err;
    EXPECT_EQ(run_rollcall(args, files_, out.console(), err.console()), 0);
    EXPECT_EQ(out.text(), kBanner + kUsage);
    EXPECT_EQ(err.text(), "");
  }
  EXPECT_EQ(files_.calls(FsOp::open) + files_.calls(FsOp::create) + files_.calls(FsOp::stat), 0);
  EXPECT_EQ(temp_.names(), std::set<std::string>{"in"});
}

TEST_F(RollcallTest, ConvertsAndTellsTheKindWithTheInputNameAsTyped) {
  struct Case {
    std::string list;
    std::string closing;  // before the input name
    std::string entries;
  };
  const std::vector<Case> cases = {
      {kNodelist, "Nodelist ", kNodelistEntries},
      {kPointlist, "Pointlist ", "Olga                                    2:5020/1.7\r\n"},
      // Nodes first, points last: the last recognised line decides.
      {kNodelist + kPointlist, "Pointlist ",
       kNodelistEntries + "Olga                                    2:5020/1.7\r\n"},
  };
  fs::create_directory(dir_ / "Lists");
  for (const Case& c : cases) {
    write_file(dir_ / "Lists" / "NODELIST.362", c.list);
    // A relative, mixed-case name with a third word that is ignored.
    const std::string typed = (dir_ / "Lists" / "." / "NODELIST.362").string();
    ConsoleCapture out;
    ConsoleCapture err;
    EXPECT_EQ(
        run_rollcall({typed, path("mail.lst"), "ignored"}, files_, out.console(), err.console()),
        0);
    EXPECT_EQ(out.text(), kBanner + c.closing + typed + " converted.\n");
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(read_file(path("mail.lst")), c.entries);
  }
}

TEST_F(RollcallTest, NothingRecognisedLeavesAnEmptyOutputAndNoClosingLine) {
  write_file(path("in"), ";A comment only\r\nHub,1\r\n");
  write_file(path("out"), "old entries\r\n");
  EXPECT_EQ(run({path("in"), path("out")}), 0);
  EXPECT_EQ(out_.text(), kBanner);
  EXPECT_TRUE(fs::exists(path("out")));
  EXPECT_EQ(read_file(path("out")), "");
}

TEST_F(RollcallTest, RefusalsLeaveTheOutputAloneAndEndWithStatusOne) {
  struct Case {
    const char* what;
    std::string input;
    std::string output;
    std::string message;
  };
  write_file(path("list"), kNodelist);
  fs::create_hard_link(path("list"), path("link"));
  const std::vector<Case> cases = {
      {"missing input", path("missing"), path("out"), "Error opening " + path("missing")},
      {"input is a directory", dir_.string(), path("out"), "Error opening " + dir_.string()},
      {"output in a missing directory", path("list"), path("no/such/out"),
       "Error creating " + path("no/such/out")},
      {"output is a directory", path("list"), dir_.string(), "Error creating " + dir_.string()},
      {"same name", path("list"), path("list"), "Input and output are the same file"},
      {"same file by another path", path("list"), (dir_ / "." / "list").string(),
       "Input and output are the same file"},
      {"same file by a hard link", path("list"), path("link"),
       "Input and output are the same file"},
  };
  for (const Case& c : cases) {
    write_file(path("out"), "old entries\r\n");
    ConsoleCapture out;
    ConsoleCapture err;
    EXPECT_EQ(run_rollcall({c.input, c.output}, files_, out.console(), err.console()), 1) << c.what;
    EXPECT_EQ(out.text(), kBanner + c.message + "\n") << c.what;
    EXPECT_EQ(read_file(path("out")), "old entries\r\n") << c.what;
    EXPECT_EQ(read_file(path("list")), kNodelist) << c.what;
  }
  EXPECT_FALSE(fs::exists(path("no")));
}

TEST_F(RollcallTest, IoErrorsEndWithTheFatalReportAndStatusTwo) {
  struct Case {
    const char* what;
    void (*inject)(FakeFileSystem&);
    std::string list;
    std::string report;
  };
  std::string big_list = "Host,9\r\n";
  for (int node = 1; node <= 5000; ++node) {
    big_list += ",";
    big_list += std::to_string(node);
    big_list += ",S,L,N\r\n";
  }
  const std::vector<Case> cases = {
      {"read error", [](FakeFileSystem& f) { f.fail(FsOp::read, 1000, dos_error_code(EIO)); },
       kNodelist, "Input/output error"},
      {"read error after entries were gathered",
       [](FakeFileSystem& f) {
         // The first block of the list is read, the next read fails.
         f.before_next(FsOp::read, [&f] {
           f.before_next(FsOp::read, [&f] { f.fail(FsOp::read, 1000, dos_error_code(ENXIO)); });
         });
       },
       big_list, "No such device or address"},
      {"read error before anything was recognised",
       [](FakeFileSystem& f) { f.fail(FsOp::read, 1000, dos_error_code(EIO)); }, ";only\r\n",
       "Input/output error"},
      {"full disk", [](FakeFileSystem& f) { f.short_writes(1000, 10); }, big_list,
       "No space left on device"},
      {"write refused", [](FakeFileSystem& f) { f.fail(FsOp::write, 1000, dos_error_code(EFBIG)); },
       kNodelist, "File too large"},
      // Both closes fail: the input's is of no concern, the output's loses data.
      {"close of the output",
       [](FakeFileSystem& f) { f.fail(FsOp::close, 2, dos_error_code(EIO)); }, kNodelist,
       "Input/output error"},
  };
  for (const Case& c : cases) {
    write_file(path("in"), c.list);
    FakeFileSystem files;
    c.inject(files);
    ConsoleCapture out;
    ConsoleCapture err;
    EXPECT_EQ(run_rollcall({path("in"), path("out")}, files, out.console(), err.console()), 2)
        << c.what;
    EXPECT_EQ(out.text(), kBanner) << c.what;
    EXPECT_EQ(err.text(), "Fatal I/O error: " + c.report + "\n") << c.what;
  }
}

TEST_F(RollcallTest, ColoursOfBannerUsageClosingAndErrorLines) {
  const std::string white = "\x1b[97m", cyan = "\x1b[96m", yellow = "\x1b[93m", red = "\x1b[91m",
                    normal = "\x1b[0m";
  const std::string banner =
      white + "Converter from node/point list to Pellmor's mail list, Version 1.0 for OS/2" +
      normal + "\n" + white + "Copyright (C) the Pellmor developers" + normal + "\n";
  {
    ConsoleCapture out(true);
    EXPECT_EQ(run_rollcall({}, files_, out.console(), err_.console()), 0);
    EXPECT_EQ(out.text(), banner + cyan + "     USAGE: ROLLCALL [NodeList] [MailList]" + normal +
                              "\n" + normal + normal + "\n" + cyan +
                              "            [NodeList] - nodelist or pointlist" + normal + "\n" +
                              cyan +
                              "            [MailList] - file where addresses from node/point "
                              "list are stored" +
                              normal + "\n");
  }
  {
    write_file(path("in"), kNodelist);
    ConsoleCapture out(true);
    EXPECT_EQ(run_rollcall({path("in"), path("out")}, files_, out.console(), err_.console()), 0);
    EXPECT_EQ(out.text(),
              banner + yellow + "Nodelist " + path("in") + " converted." + normal + "\n");
  }
  {
    ConsoleCapture out(true);
    EXPECT_EQ(run_rollcall({path("none"), path("out")}, files_, out.console(), err_.console()), 1);
    EXPECT_EQ(out.text(), banner + red + "Error opening " + path("none") + normal + "\n");
  }
}

// The program itself: exit statuses and what reaches stdout and stderr.
struct ProcessResult {
  int status;
  std::string out;
  std::string err;
};

ProcessResult run_program(const std::string& args, const std::string& env, const fs::path& dir) {
  const std::string command = "cd '" + dir.string() + "' && env -u NO_COLOR -u FORCE_COLOR " + env +
                              " '" PELLMOR_BINARY_DIR "/rollcall' " + args +
                              " >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  ProcessResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "stdout.txt"),
                       read_file(dir / "stderr.txt")};
  fs::remove(dir / "stdout.txt");
  fs::remove(dir / "stderr.txt");
  return result;
}

TEST_F(RollcallTest, ProgramRunsFromTheCommandLine) {
  const ProcessResult usage = run_program("", "", dir_);
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out, kBanner + kUsage);

  write_file(path("NodeList.txt"), kNodelist);
  const ProcessResult converted = run_program("NodeList.txt mail.lst", "", dir_);
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.out, kBanner + "Nodelist NodeList.txt converted.\n");
  EXPECT_EQ(read_file(path("mail.lst")), kNodelistEntries);

  const ProcessResult coloured = run_program("NodeList.txt mail.lst", "FORCE_COLOR=1", dir_);
  EXPECT_NE(coloured.out.find("\x1b[93mNodelist NodeList.txt converted.\x1b[0m\n"),
            std::string::npos);

  const ProcessResult missing = run_program("nothing.txt mail.lst", "", dir_);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, kBanner + "Error opening nothing.txt\n");
  EXPECT_EQ(read_file(path("mail.lst")), kNodelistEntries);
}

}  // namespace
}  // namespace pellmor
