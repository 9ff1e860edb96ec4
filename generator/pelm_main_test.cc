// Runs the built pelm as a process, in a directory of its own, as a sysop would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace pellmor {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  std::string out;
  int status = -1;
};

// Runs pelm in `dir` with `args`; NO_COLOR and FORCE_COLOR come only from `env`.
// Standard output is a pipe, so never a terminal.
Outcome run_pelm_in(const fs::path& dir, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}) {
  const std::string program = std::string(PELLMOR_BINARY_DIR) + "/pelm";
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("NO_COLOR=", 0) != 0 && v.rfind("FORCE_COLOR=", 0) != 0) variables.push_back(v);
  }
  for (const auto& [name, value] : env) variables.push_back(name + "=" + value);

  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  Outcome outcome;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) outcome.out.append(buffer, got);
  close(pipe_fds[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
  return outcome;
}

class PelmProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "pelm_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  fs::path dir_;
};

const std::string kBanner = "FTN Pellmor 1.0 for DOS\nCopyright (C) the Pellmor developers\n";
const std::string kConfig =
    "NETMAILPATH netmail\r\nKILLSENT no\r\nFROMNAME Node_Keeper\r\n"
    "FROMADDRESS 2:5020/1\r\nORIGIN \"Example station\"\r\n";

// The usage screen line by line, with the colour of each line (0 for a bare line end).
const std::vector<std::pair<std::string, int>> kUsage = {
    {"", 0},
    {"     USAGE: PELM [MailFile] [AddrFile] <options>", 11},
    {"", 0},
    {"            [MailFile] - file with template message", 11},
    {"                         (see documentation for list of available macros)", 11},
    {"            [AddrFile] - file with list of addresses", 11},
    {"                         (format of this file described in documentation)", 11},
    {"            Options:   -KS   Generate messages with Kill/Sent attribute", 11},
    {"                       -FN*  Change FromName, where * - you name", 11},
    {"                             (blanks must be changed to \"_\" chars)", 11},
    {"                       -FA*  Change FromAddr, where * - you address", 11},
    {"                       All other sets of chars interpreting as a subject", 11},
    {"                             (blanks must be changed to \"_\" chars)", 11},
    {"", 0},
    {"   EXAMPLE: PELM my_mail.txt  addr_lst.txt -KS \x82\xEB\xE8\xA5\xAB_FTN_Pellmor_1.0!", 11},
    {"   EXAMPLE: PELM mail_tpl.txt fido_lst.txt -FNIvan_Petrov -FA2:5020/1234.5", 11},
    {"   EXAMPLE: PELM mailfile.txt addr_my.txt  -FNIvan_Petrov -FA2:5020/1234.5 -KS", 11},
    {"   See documentation for additional information.", 10},
};

std::string usage_screen(bool colour) {
  std::string screen;
  for (const auto& [line, c] : kUsage) {
    if (c == 0 || !colour) {
      screen += line + "\n";
    } else {
      screen += (c == 11 ? "\x1b[96m" : "\x1b[92m") + line + "\x1b[0m\n";
    }
  }
  return screen;
}

TEST_F(PelmProgramTest, WithoutConfigurationFailsAfterTheBanner) {
  const Outcome run = run_pelm_in(dir_, {});
  EXPECT_EQ(run.out, kBanner + "Error opening PELM.CFG\n");  // no escape sequences
  EXPECT_EQ(run.status, 1);
}

TEST_F(PelmProgramTest, UsageScreenByteForByte) {
  write_file("pelm.cfg", kConfig);
  const Outcome run = run_pelm_in(dir_, {"only_one.txt"});
  EXPECT_EQ(run.out, kBanner + usage_screen(false));
  EXPECT_EQ(run.status, 0);
}

TEST_F(PelmProgramTest, ForcedColours) {
  write_file("pelm.cfg", kConfig);
  const std::string banner = "\x1b[97m" + kBanner + "\x1b[0m";
  const Outcome usage = run_pelm_in(dir_, {}, {{"FORCE_COLOR", "1"}});
  EXPECT_EQ(usage.out, banner + usage_screen(true));
  EXPECT_EQ(usage.status, 0);

  // NO_COLOR wins over FORCE_COLOR.
  EXPECT_EQ(run_pelm_in(dir_, {}, {{"FORCE_COLOR", "1"}, {"NO_COLOR", "1"}}).out,
            kBanner + usage_screen(false));

  fs::remove(dir_ / "pelm.cfg");
  const Outcome failed = run_pelm_in(dir_, {}, {{"FORCE_COLOR", "1"}});
  EXPECT_EQ(failed.out, banner + "\x1b[91mError opening PELM.CFG\x1b[0m\n");
  EXPECT_EQ(failed.status, 1);
}

TEST_F(PelmProgramTest, FindsTheConfigurationUnderAnUpperCaseName) {
  write_file("PELM.CFG", kConfig);
  fs::create_directory(dir_ / "netmail");
  write_file("tpl.txt", "Hello @Name\r\n");
  write_file("addr.lst", "Ann_Example 2:5020/7\r\n");
  const Outcome run = run_pelm_in(dir_, {"tpl.txt", "addr.lst"});
  EXPECT_EQ(run.out, kBanner + "Generate message to Ann Example at address 2:5020/7\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "netmail" / "1.msg"));

  write_file("PELM.CFG", "NETMAILPATH netmail\n");
  const Outcome missing = run_pelm_in(dir_, {"tpl.txt", "addr.lst"});
  EXPECT_EQ(missing.out, kBanner + "Parameter KILLSENT must be defined in PELM.CFG\n");
  EXPECT_EQ(missing.status, 1);
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

TEST_F(PelmProgramTest, ThreeLinesGiveThreeMessagesInListOrder) {
  write_file("pelm.cfg", kConfig);
  fs::create_directory(dir_ / "netmail");
  write_file("tpl.txt", "Hello @Name\r\n");
  write_file("addr.lst", "One 1:2/3\r\nTwo 1:2/4\r\nThree 1:2/5.6\r\n");
  const Outcome run = run_pelm_in(dir_, {"tpl.txt", "addr.lst", "-KS", "Monthly_news"});
  EXPECT_EQ(run.out, kBanner +
                         "Generate message to One at address 1:2/3\n"
                         "Generate message to Two at address 1:2/4\n"
                         "Generate message to Three at address 1:2/5.6\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(names_in(dir_ / "netmail"), (std::set<std::string>{"1.msg", "2.msg", "3.msg"}));
  std::ifstream in(dir_ / "netmail" / "3.msg", std::ios::binary);
  const std::string third((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(third.substr(36, 6), std::string("Three") + '\0');
  EXPECT_EQ(third.substr(72, 13), std::string("Monthly news") + '\0');
  EXPECT_EQ(third.substr(186, 2), std::string("\x80\x01"));
  EXPECT_EQ(third.substr(190, 8), "\x01TOPT 6\r");
}

// Every way the run can fail: its line in light red after the progress lines, exit 1,
// and what stays in the netmail directory.
TEST_F(PelmProgramTest, FailuresOfTheRun) {
  const struct {
    std::string what;
    std::vector<std::string> args;
    std::function<void(const fs::path&)> arrange;
    std::string lines;
    std::set<std::string> left;
  } cases[] = {
      {"list missing",
       {"tpl.txt", "none.lst"},
       [](const fs::path&) {},
       "Error opening none.lst\n",
       {}},
      {"list is a directory",
       {"tpl.txt", "listdir"},
       [](const fs::path& d) { fs::create_directory(d / "listdir"); },
       "Error opening listdir\n",
       {}},
      {"netmail directory missing",
       {"tpl.txt", "addr.lst"},
       [](const fs::path& d) { fs::remove(d / "netmail"); },
       "Generate message to One at address 1:2/3\nError accessing netmail/\n",
       {}},
      {"template missing",
       {"none.txt", "addr.lst"},
       [](const fs::path&) {},
       "Generate message to One at address 1:2/3\nError opening none.txt\n",
       {}},
      {"number taken",
       {"tpl.txt", "addr.lst"},
       [](const fs::path& d) {
         std::ofstream(d / "netmail" / "31999.MSG");
         std::ofstream(d / "netmail" / "32000.Msg");
       },
       "Generate message to One at address 1:2/3\nError writing message\n",
       {"31999.MSG", "32000.Msg"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "netmail");
    write_file("pelm.cfg", kConfig);
    write_file("tpl.txt", "Hello\r\n");
    write_file("addr.lst", "One 1:2/3\r\nTwo 1:2/4\r\n");
    c.arrange(dir_);
    const Outcome run = run_pelm_in(dir_, c.args);
    EXPECT_EQ(run.out, kBanner + c.lines) << c.what;
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(names_in(dir_ / "netmail"), c.left) << c.what;
  }
}

}  // namespace
}  // namespace pellmor
