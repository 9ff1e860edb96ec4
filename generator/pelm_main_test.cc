// Runs the built pelm as a process, in a directory of its own, as a sysop would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

// Starts the pelm program as a child process and compares its two output streams, its exit status
// and the files it leaves with the expected bytes. The run helpers all end in run_words_in, which
// builds the environment, forks, feeds standard input, waits and hands back an Outcome. The
// fixture gives each test a fresh directory, and the runs work in it or below it, so a test first
// writes the settings, template and list there and then starts the program. Table-driven tests
// rebuild the directories they use before each case, because the fixture sets up only once per
// test.
extern char** environ;

namespace pellmor {
namespace {

namespace fs = std::filesystem;

// The result of one finished run. A default one, with empty streams, comes back when the input
// pipe cannot be made.
struct Outcome {
  std::string out;
  std::string err;
  // An exit status lies between 0 and 255, so -1 cannot equal an expected one; it remains when the
  // child was ended by a signal instead of exiting.
  int status = -1;
};

// This has to be an absolute path: the child changes its directory before execve looks the program
// up.
const std::string kProgram = std::string(PELLMOR_BINARY_DIR) + "/pelm";

// Variables of the test's own environment that would change what pelm does.
const char* const kControlled[] = {"NO_COLOR", "FORCE_COLOR", "PELM_CONFIG", "XDG_CONFIG_HOME",
                                   "HOME"};

// Reads the bytes unchanged, line ends included. A file that cannot be opened gives an empty
// string, the same as an empty file, so callers that care check for the file first.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `words` (a program and its arguments) in `dir`, with standard output and standard
// error caught apart and `input` fed through a pipe on standard input. Of the variables
// above only those in `env` are set; HOME is the test's own directory unless `env` says
// otherwise, so no pelm.cfg of the person running the tests is found.
Outcome run_words_in(const fs::path& dir, std::vector<std::string> words,
                     const std::map<std::string, std::string>& env, const std::string& input) {
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    // The "=" belongs to the compared prefix, so HOME removes "HOME=/x" but keeps a longer name
    // such as "HOMEPAGE=/x".
    const std::string v = *e;
    bool controlled = false;
    for (const char* name : kControlled) controlled |= v.rfind(std::string(name) + "=", 0) == 0;
    if (!controlled) variables.push_back(v);
  }
  // The defaults go in first and `env` overwrites them; as a map holds one value per name, a HOME
  // given by the test replaces the default instead of standing beside it.
  std::map<std::string, std::string> settings = {{"HOME", dir.string()}, {"PELM", kProgram}};
  for (const auto& [name, value] : env) settings[name] = value;
  for (const auto& [name, value] : settings) variables.push_back(name + "=" + value);

  // Both arrays hold bare pointers into the strings of `words` and `variables`, so these vectors
  // must be complete before the first pointer is taken and must not grow until execve. The null
  // pointer at the end of each array tells execve where it stops.
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  // The output goes to files, not pipes, so a child that prints a lot cannot block on a full pipe
  // while the parent is still busy writing its input. It also means that neither stream is a
  // terminal.
  const fs::path out_file = dir / ".stdout";
  const fs::path err_file = dir / ".stderr";
  int input_fds[2];
  if (pipe(input_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    // The files are opened while still in the parent's directory, and O_TRUNC drops what an
    // earlier run may have left under the same name.
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(input_fds[0], STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(input_fds[0]);
    // The child's own copy of the write end has to go: as long as it is open, reading standard
    // input would wait for more instead of reaching end of file.
    close(input_fds[1]);
    // _exit leaves without running exit handlers or flushing stdio buffers copied from the test
    // process, which would print their contents twice. 126 and 127 follow the shell's custom for a
    // command that could not be run, and differ from the statuses expected of pelm here.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve, so without this reset the children of the
    // second and later runs would inherit the SIG_IGN that the parent sets below.
    signal(SIGPIPE, SIG_DFL);  // the test ignores it; the program gets it as usual
    // No PATH search takes place, so the first word must be a path. The call returns only if it
    // failed, which then ends the child with 127.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // With the parent's read end closed, writing to a child that has gone fails at once; otherwise
  // the parent would itself count as a reader and could block on a full pipe.
  close(input_fds[0]);
  // A reader that stops early must not stop the test.
  signal(SIGPIPE, SIG_IGN);
  // A write may take only part of the bytes, so the loop goes on from `done`. An error, such as a
  // broken pipe after the child has ended, stops the feeding but not the run; empty input skips
  // the loop.
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t n = write(input_fds[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // This is the end of file for the child and must come before waitpid: a program reading its list
  // from standard input would otherwise wait for more while the test waits for it.
  close(input_fds[1]);
  int wait_status = 0;
  // The output files are read only after the child has ended, so what it wrote is complete.
  waitpid(child, &wait_status, 0);
  Outcome outcome;
  if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
  outcome.out = slurp(out_file);
  outcome.err = slurp(err_file);
  fs::remove(out_file);
  fs::remove(err_file);
  return outcome;
}

// pelm with `args` in `dir`.
Outcome run_pelm_in(const fs::path& dir, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {},
                    const std::string& input = {}) {
  // The program's path becomes the first word, which serves both as the file to execute and as its
  // argv[0].
  std::vector<std::string> words{kProgram};
  words.insert(words.end(), args.begin(), args.end());
  return run_words_in(dir, words, env, input);
}

// A bash command line in `dir`; $PELM is the program.
Outcome run_shell_in(const fs::path& dir, const std::string& script,
                     const std::map<std::string, std::string>& env = {},
                     const std::string& input = {}) {
  // bash is named outright because the scripts use process substitution, `<(...)`, which a plain
  // sh need not know.
  return run_words_in(dir, {"/bin/bash", "-c", script}, env, input);
}

class PelmProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in the string itself with a unique ending and creates the
    // directory, so the string must be writable and dir_ can be set only afterwards.
    std::string pattern = testing::TempDir() + "pelm_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces a file of the same name. Binary mode keeps "\r\n" and 0 bytes as given, and the
  // temporary stream is closed at the end of the statement, so the bytes are in place before a
  // child starts.
  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  fs::path dir_;
};

const std::string kBanner = "FTN Pellmor 1.0 for DOS\nCopyright (C) the Pellmor developers\n";
// A complete set of settings. NETMAILPATH is relative, so the messages go below the directory the
// child runs in, and it has no closing slash, though pelm's error lines show "netmail/". KILLSENT
// is "no" so that a test can see -KS take effect.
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
    // Added after the 18 lines above: the attributes and the dry run, the words every
    // program answers, and where pelm.cfg is looked for.
    {"", 0},
    {"            Also:      -PV             Generate messages with Private attribute", 11},
    {"                       -CR             Generate messages with Crash attribute", 11},
    {"                       -HO             Generate messages with Hold attribute", 11},
    {"                       -DI             Direct flavour for packets in OUTBOUND", 11},
    {"                       --dry-run       Check all, show the messages, write none", 11},
    {"                       --from-line=N   Start at line N of AddrFile", 11},
    {"                       --rest=FILE     Save the recipients not written in FILE", 11},
    {"                       -h, -?, --help  Show this screen", 11},
    {"                       --version       Show the version", 11},
    {"                       --config=FILE   Read the settings from FILE", 11},
    {"                       AddrFile \"-\"    Read the list from standard input", 11},
    {"", 0},
    {"   PELM.CFG is read from the first of these that exists:", 11},
    {"      ./pelm.cfg (in any letter case)", 11},
    {"      $PELM_CONFIG", 11},
    {"      $XDG_CONFIG_HOME/pellmor/pelm.cfg (~/.config/pellmor/pelm.cfg)", 11},
    {"      /etc/pellmor/pelm.cfg", 11},
};

// The system-wide configuration would be found by every run without a pelm.cfg of its own.
bool system_config_present() { return fs::exists("/etc/pellmor/pelm.cfg"); }
// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper
// function it would leave the helper and the test would go on.
#define SKIP_WITH_SYSTEM_CONFIG()                                                         \
  if (system_config_present())                                                            \
  GTEST_SKIP() << "/etc/pellmor/pelm.cfg exists on this machine: a run without pelm.cfg " \
                  "would find it"

// Builds the expected screen from kUsage. With colour, each line that is not bare is wrapped by
// itself and reset before its line end: 11 becomes the code 96 and the other value, 10, becomes
// 92. Bare lines get no codes.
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

// With no pelm.cfg in dir_, HOME pointing at dir_ and the other variables of the search removed,
// the system-wide file is the only one a run could still find, hence the skip.
TEST_F(PelmProgramTest, WithoutConfigurationFailsAfterTheBanner) {
  SKIP_WITH_SYSTEM_CONFIG();
  const Outcome run = run_pelm_in(dir_, {"tpl.txt", "addr.lst"});
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err, "Error opening PELM.CFG: No such file or directory\n");  // no colours
  EXPECT_EQ(run.status, 1);
}

TEST_F(PelmProgramTest, UsageScreenByteForByteWithOrWithoutConfiguration) {
  // The first round has a pelm.cfg and the second has none, yet both expect the same results: the
  // usage screen must not depend on the settings being found. That is also why no skip is needed
  // for a system-wide file.
  for (const bool with_config : {true, false}) {
    if (with_config) write_file("pelm.cfg", kConfig);
    // Missing file names are a failure (a cron job must see it); asking is none.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{}, 2},
        {{"only_one.txt"}, 2},
        {{"-h"}, 0},
        {{"-?"}, 0},
        {{"tpl.txt", "addr.lst", "--help"}, 0}};
    for (const auto& [args, status] : cases) {
      const Outcome run = run_pelm_in(dir_, args);
      EXPECT_EQ(run.out, kBanner + usage_screen(false)) << args.size();
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, status) << args.size();
    }
    // Removing a file that is not there is no error, so the second round passes here as well.
    fs::remove(dir_ / "pelm.cfg");
  }
}

// The one answer without the banner, so that a script can read the line as it is. The other words
// around --version are not acted on, and no settings file is needed.
TEST_F(PelmProgramTest, VersionAloneOnStandardOutput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"tpl.txt", "--version", "x"}}) {
    const Outcome run = run_pelm_in(dir_, args);
    EXPECT_EQ(run.out, "pelm (Pellmor) 1.0\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(PelmProgramTest, ForcedColours) {
  write_file("pelm.cfg", kConfig);
  // The banner is coloured as one block: a single code before its two lines and the reset after
  // the last line end, unlike the usage screen, which is coloured line by line.
  const std::string banner = "\x1b[97m" + kBanner + "\x1b[0m";
  const Outcome usage = run_pelm_in(dir_, {}, {{"FORCE_COLOR", "1"}});
  EXPECT_EQ(usage.out, banner + usage_screen(true));
  EXPECT_EQ(usage.status, 2);

  // NO_COLOR wins over FORCE_COLOR.
  EXPECT_EQ(run_pelm_in(dir_, {}, {{"FORCE_COLOR", "1"}, {"NO_COLOR", "1"}}).out,
            kBanner + usage_screen(false));

  // Error lines are coloured on their own stream by the same rule.
  const Outcome failed = run_pelm_in(dir_, {"tpl.txt", "none.lst"}, {{"FORCE_COLOR", "1"}});
  EXPECT_EQ(failed.out, banner);
  // Here the reset stands before the line end. The list is opened before any message is begun, so
  // standard output holds nothing but the banner.
  EXPECT_EQ(failed.err, "\x1b[91mError opening none.lst: No such file or directory\x1b[0m\n");
  EXPECT_EQ(failed.status, 1);
}

TEST_F(PelmProgramTest, FindsTheConfigurationUnderAnUpperCaseName) {
  write_file("PELM.CFG", kConfig);
  fs::create_directory(dir_ / "netmail");
  write_file("tpl.txt", "Hello @Name\r\n");
  write_file("addr.lst", "Ann_Example 2:5020/7\r\n");
  const Outcome run = run_pelm_in(dir_, {"tpl.txt", "addr.lst"});
  // The underscore of "Ann_Example" in the list has become a blank.
  EXPECT_EQ(run.out, kBanner + "Generate message to Ann Example at address 2:5020/7\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "netmail" / "1.msg"));

  // Replaces the whole file, so four settings are now missing. Only the first of them, KILLSENT,
  // is reported, and the run stops before any progress line.
  write_file("PELM.CFG", "NETMAILPATH netmail\n");
  const Outcome missing = run_pelm_in(dir_, {"tpl.txt", "addr.lst"});
  EXPECT_EQ(missing.out, kBanner);
  EXPECT_EQ(missing.err, "Parameter KILLSENT must be defined in PELM.CFG\n");
  EXPECT_EQ(missing.status, 1);
}

// A directory that does not exist gives the empty set, so a check that nothing was written also
// holds where there is no directory. The set makes the comparison independent of the order in
// which the system lists the files.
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
  // The extra parentheses around the first argument keep the line from being read as the
  // declaration of a function.
  const std::string third((std::istreambuf_iterator<char>(in)), {});
  // Each text field is compared together with the 0 byte that ends it, so a longer name starting
  // with "Three" would fail: 5 letters and the 0 make 6 bytes. The subject below works the same
  // way, 12 and 1.
  EXPECT_EQ(third.substr(36, 6), std::string("Three") + '\0');
  EXPECT_EQ(third.substr(72, 13), std::string("Monthly news") + '\0');
  // The attribute word is stored low byte first, so 0x80 0x01 is 0x0180: Kill/Sent (0x0080), set
  // by -KS although the settings say no, and Local (0x0100).
  EXPECT_EQ(third.substr(186, 2), std::string("\x80\x01"));
  // The message text starts at byte 190, here with the control line that carries the point of
  // 1:2/5.6.
  EXPECT_EQ(third.substr(190, 8), "\x01TOPT 6\r");
}

// Every way the run can fail: its error line with the cause on standard error after the
// progress lines, exit 1, and what stays in the netmail directory.
TEST_F(PelmProgramTest, FailuresOfTheRun) {
  // The progress text shows how far a run got. Cases expecting none fail in the checks before the
  // first message; those expecting this line fail while making the first message, and the second
  // recipient is not begun.
  const std::string first = "Generate message to One at address 1:2/3\n";
  const struct {
    std::string what;
    std::vector<std::string> args;
    // Spoils the sound directory that the loop below has just built.
    std::function<void(const fs::path&)> arrange;
    std::string progress;
    std::string error;
    // What netmail must hold afterwards, including files that `arrange` put there itself.
    std::set<std::string> left;
  } cases[] = {
      {"list missing",
       {"tpl.txt", "none.lst"},
       [](const fs::path&) {},
       "",
       "Error opening none.lst: No such file or directory\n",
       {}},
      {"list is a directory",
       {"tpl.txt", "listdir"},
       [](const fs::path& d) { fs::create_directory(d / "listdir"); },
       "",
       "Error opening listdir: Is a directory\n",
       {}},
      {"list unreadable",
       {"tpl.txt", "addr.lst"},
       [](const fs::path& d) { fs::permissions(d / "addr.lst", fs::perms::none); },
       "",
       "Error opening addr.lst: Permission denied\n",
       {}},
      {"netmail directory missing",
       {"tpl.txt", "addr.lst"},
       [](const fs::path& d) { fs::remove(d / "netmail"); },
       first,
       "Error accessing netmail/: No such file or directory\n",
       {}},
      {"netmail path is a file",
       {"tpl.txt", "addr.lst"},
       [](const fs::path& d) {
         fs::remove(d / "netmail");
         std::ofstream(d / "netmail") << "x";
       },
       first,
       "Error accessing netmail/: Not a directory\n",
       {}},
      {"netmail path is a dangling link",
       {"tpl.txt", "addr.lst"},
       [](const fs::path& d) {
         // The link's target does not exist, so is_directory, which follows links, is false after
         // the run and the look into netmail is skipped.
         fs::remove(d / "netmail");
         fs::create_symlink(d / "gone", d / "netmail");
       },
       first,
       "Error accessing netmail/: No such file or directory\n",
       {}},
      {"template missing",
       {"none.txt", "addr.lst"},
       [](const fs::path&) {},
       first,
       "Error opening none.txt: No such file or directory\n",
       {}},
      {"template is a directory",
       {"tpldir", "addr.lst"},
       [](const fs::path& d) { fs::create_directory(d / "tpldir"); },
       first,
       "Error opening tpldir: Is a directory\n",
       {}},
      {"fewer message numbers left than recipients",
       {"tpl.txt", "addr.lst"},
       [](const fs::path& d) {
         // The two empty files occupy the highest numbers. Lower numbers are unused, yet 0 count
         // as free, so free numbers are counted upwards from the highest one present. The mixed
         // letter case shows that the extension is recognised in any case.
         std::ofstream(d / "netmail" / "31999.MSG");
         std::ofstream(d / "netmail" / "32000.Msg");
       },
       "",
       "addr.lst: 2 recipients, but only 0 free message numbers in netmail/\n",
       {"31999.MSG", "32000.Msg"}},
      {"netmail directory not writable",
       {"tpl.txt", "addr.lst"},
       [](const fs::path& d) {
         // The directory can still be listed and entered, but no file can be created in it, so the
         // failure comes with writing the message and not with opening the directory.
         fs::permissions(d / "netmail", fs::perms::owner_read | fs::perms::owner_exec);
       },
       first,
       "Error writing message: netmail/: Permission denied\n",
       {}},
  };
  for (const auto& c : cases) {
    // Takes away dir_ itself too; create_directories then makes it again together with netmail, so
    // nothing carries over from the case before.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "netmail");
    write_file("pelm.cfg", kConfig);
    write_file("tpl.txt", "Hello\r\n");
    write_file("addr.lst", "One 1:2/3\r\nTwo 1:2/4\r\n");
    // This must follow the writing of the sound files, as some cases remove or lock one of them.
    c.arrange(dir_);
    const bool permissions_bind = geteuid() != 0;  // root reads and writes whatever it likes
    // The cases are picked by words in their labels, here and on the next line. Changing
    // "writable" or "unreadable" in a label would make that case run, and fail, as root.
    if (!permissions_bind && c.what.find("writable") != std::string::npos) continue;
    if (!permissions_bind && c.what.find("unreadable") != std::string::npos) continue;
    const Outcome run = run_pelm_in(dir_, c.args);
    EXPECT_EQ(run.out, kBanner + c.progress) << c.what;
    EXPECT_EQ(run.err, c.error) << c.what;
    EXPECT_EQ(run.status, 1) << c.what;
    if (fs::is_directory(dir_ / "netmail")) {
      EXPECT_EQ(names_in(dir_ / "netmail"), c.left) << c.what;
      // Gives back the write permission that one case takes away; without it, files in netmail
      // could not be deleted by the next remove_all.
      fs::permissions(dir_ / "netmail", fs::perms::owner_all);
    }
  }
}

// The list and the template from pipes, FIFOs and devices, as shells hand them over.
TEST_F(PelmProgramTest, ListsAndTemplatesFromPipes) {
  // The expected progress is the same for every successful case, since each way of handing over
  // the list must yield the same three recipients in the same order.
  const std::string three =
      "Generate message to One at address 2:5020/3\n"
      "Generate message to Two at address 2:5020/4\n"
      "Generate message to Three at address 2:5020/5\n";
  const std::string list = "One 2:5020/3\r\nTwo 2:5020/4\r\nThree 2:5020/5\r\n";
  const struct {
    std::string what;
    // `exec` puts pelm in the place of bash, so the status collected is pelm's own and standard
    // input goes straight to it.
    std::string script;
    std::string input;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {"list from standard input", "exec $PELM tpl.txt -", list, kBanner + three, "", 0},
      {"list from a process substitution", "exec $PELM tpl.txt <(grep 5020 all.lst)", "",
       kBanner + three, "", 0},
      {"list from a FIFO with a writer",
       "mkfifo f; cat all.lst | grep 5020 > f & exec $PELM tpl.txt f", "", kBanner + three, "", 0},
      {"template from standard input, used for every message", "exec $PELM - addr.lst",
       "Hello from a pipe, @Name\r\n", kBanner + three, "", 0},
      {"an empty grep result names nobody", "exec $PELM tpl.txt <(grep 9999 all.lst)", "", kBanner,
       "/dev/fd/63: no recipients\n", 1},
      {"/dev/null is an empty list", "exec $PELM tpl.txt /dev/null", "", kBanner,
       "/dev/null: no recipients\n", 1},
      {"/dev/zero as the list stops at its first byte", "exec $PELM tpl.txt /dev/zero", "", kBanner,
       "/dev/zero:1: contains a 0 byte\n", 1},
      {"/dev/zero as the template stops at its first byte", "exec $PELM /dev/zero addr.lst", "",
       kBanner, "/dev/zero:1: contains a 0 byte\n", 1},
      {"a FIFO whose writer comes later",
       "mkfifo g; (sleep 0.3; cat addr.lst > g) & exec $PELM tpl.txt g", "", kBanner + three, "",
       0},
      {"a FIFO fed with zeros stops at the first",
       "mkfifo z; cat /dev/zero 2>/dev/null > z & exec $PELM tpl.txt z", "", kBanner,
       "z:1: contains a 0 byte\n", 1},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "netmail");
    write_file("pelm.cfg", kConfig);
    write_file("tpl.txt", "Hello from a pipe, @Name\r\n");
    write_file("addr.lst", list);
    // The two extra recipients do not contain "5020", so grep must leave exactly the lines of
    // `list`; "9999" matches no line and gives the empty list.
    write_file("all.lst", "Far 1:2/3\r\n" + list + "Other 3:4/5\r\n");
    const Outcome run = run_shell_in(dir_, c.script, {}, c.input);
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(run.status, c.status) << c.what;
    // A bad list or template is found before the first message is made, so a failed case must
    // leave netmail empty.
    if (c.status != 0) {
      EXPECT_TRUE(names_in(dir_ / "netmail").empty()) << c.what;
      continue;
    }
    ASSERT_EQ(names_in(dir_ / "netmail"), (std::set<std::string>{"1.msg", "2.msg", "3.msg"}))
        << c.what;
    // The last message is the telling one: a pipe can be read only once, so the template's text
    // must have been kept from the first message for the third to contain it.
    const std::string third = slurp(dir_ / "netmail" / "3.msg");
    EXPECT_NE(third.find("\rHello from a pipe, Three\r \r--- FTN"), std::string::npos) << c.what;
  }
}

// Hostile inputs: each ends with a clear line and a non-zero status where it is a
// failure, or with whole messages where it is only odd text; never a crash, a hang (the
// runs are cut off after 60 seconds) or a message left half written.
TEST_F(PelmProgramTest, HostileInputs) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(2024);
  // Returns `size` random bytes. With `zeros` false each 0 byte is turned into 'z', so the input
  // gets past the check for 0 bytes. With `zeros` true, 100000 bytes contain about 390 of them
  // (100000 / 256).
  auto garbage = [&](std::size_t size, bool zeros) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
      c = static_cast<char>(random() % 256);
      if (!zeros && c == '\0') c = 'z';
    }
    return bytes;
  };
  const std::string megabyte(1 << 20, 'a');
  const std::string good_list = "One 2:5020/3\r\n";
  const struct {
    std::string what;
    std::string list;
    std::string mail;
    int status;
    std::string error;  // the start of the first error line
    std::size_t messages;
  } cases[] = {
      {"binary garbage as the list", garbage(100000, true), "Hi\r\n", 1, "addr.lst:", 0},
      {"binary garbage without 0 bytes as the list", garbage(100000, false), "Hi\r\n", 1,
       "addr.lst:", 0},
      {"binary garbage as the template", good_list, garbage(100000, true), 1, "tpl.txt:", 0},
      {"binary garbage without 0 bytes as the template: odd text, stored whole", good_list,
       garbage(100000, false), 0, "", 1},
      {"a 1 MB list line without a line end", megabyte, "Hi\r\n", 1, "addr.lst:1: bad address \"\"",
       0},
      {"a 1 MB list line after a name", "One " + megabyte, "Hi\r\n", 1,
       "addr.lst:1: bad address \"aaa", 0},
      {"a 1 MB template line without a line end: its first 255 characters", good_list, megabyte, 0,
       "", 1},
      {"a 0 byte at the end of a 1 MB list line", megabyte + std::string(1, '\0'), "Hi\r\n", 1,
       "addr.lst:1: contains a 0 byte", 0},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "netmail");
    write_file("pelm.cfg", kConfig);
    write_file("tpl.txt", c.mail);
    write_file("addr.lst", c.list);
    // timeout ends with status 124 when it has to cut a run off, so a hang shows up as a wrong
    // status.
    const Outcome run = run_shell_in(dir_, "exec timeout 60 $PELM tpl.txt addr.lst");
    EXPECT_EQ(run.status, c.status) << c.what;
    // Searching backwards from position 0 tests whether the error starts with the expected text.
    // The failure message is cut to 200 characters because an error line may quote the hostile
    // input.
    EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << c.what << ": " << run.err.substr(0, 200);
    if (c.status != 0) {
      EXPECT_EQ(run.err.back(), '\n') << c.what;
    }
    const std::set<std::string> left = names_in(dir_ / "netmail");
    EXPECT_EQ(left.size(), c.messages) << c.what;
    for (const std::string& name : left) {
      const std::string bytes = slurp(dir_ / "netmail" / name);
      // A stored message closes with a 0 byte, so a file cut short would end in something else.
      // The origin line below comes after the template's text and shows that this was not cut off
      // either.
      EXPECT_EQ(bytes.back(), '\0') << c.what;
      EXPECT_NE(bytes.find(" * Origin: Example station (2:5020/1)\r"), std::string::npos) << c.what;
    }
  }
}

// Where pelm.cfg comes from: each place names a netmail directory of its own, so the
// message shows which file was read. /etc/pellmor/pelm.cfg, the last place, is not
// written by tests (the machine's own may not be writable); that nothing is found when
// it is absent is tested above.
TEST_F(PelmProgramTest, ConfigurationSearchOrder) {
  auto config_for = [](const std::string& netmail) {
    return "NETMAILPATH " + netmail +
           "\nKILLSENT no\nFROMNAME Me\nFROMADDRESS 2:5020/1\nORIGIN x\n";
  };
  const fs::path home = dir_ / "home";
  const fs::path xdg = dir_ / "xdg";
  const fs::path named = dir_ / "named.cfg";
  const fs::path work = dir_ / "work";
  // Creates the parent directories, which a stream does not do, and the netmail directory the file
  // names. With every candidate usable, a wrong choice shows as a message in the wrong directory
  // and not as an unrelated error.
  auto place = [&](const fs::path& file, const std::string& netmail) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << config_for((dir_ / netmail).string());
    fs::create_directories(dir_ / netmail);
  };
  using Env = std::map<std::string, std::string>;
  // All three variables are set at once, so the first two cases show which place wins. The later
  // cases leave some out, and run_words_in makes sure that the test's own values do not slip in.
  const Env everything = {
      {"HOME", home.string()}, {"XDG_CONFIG_HOME", xdg.string()}, {"PELM_CONFIG", named.string()}};
  const struct {
    std::string what;
    std::vector<std::string> places;  // of the files below, those present
    Env env;
    std::vector<std::string> extra_args;
    std::string used;  // the netmail directory that gets the message
  } cases[] = {
      {"the current directory first",
       {"work", "named", "xdg", "home"},
       everything,
       {},
       "mail_work"},
      {"then PELM_CONFIG", {"named", "xdg", "home"}, everything, {}, "mail_named"},
      {"then XDG_CONFIG_HOME",
       {"xdg", "home"},
       {{"HOME", home.string()}, {"XDG_CONFIG_HOME", xdg.string()}},
       {},
       "mail_xdg"},
      {"then ~/.config without XDG_CONFIG_HOME",
       {"home"},
       {{"HOME", home.string()}},
       {},
       "mail_home"},
      {"--config names it outright",
       {"work", "named"},
       everything,
       {"--config=" + (dir_ / "other.cfg").string()},
       "mail_other"},
  };
  for (const auto& c : cases) {
    // Only the places of the search are cleared, as each case puts back just the files it lists.
    for (const char* d : {"home", "xdg", "work"}) fs::remove_all(dir_ / d);
    fs::remove(named);
    fs::create_directories(work);
    std::ofstream(work / "tpl.txt") << "Hi\r\n";
    std::ofstream(work / "addr.lst") << "One 2:5020/3\r\n";
    // Present in every case, though only the one with --config may use it.
    place(dir_ / "other.cfg", "mail_other");
    for (const std::string& p : c.places) {
      if (p == "work") place(work / "pelm.cfg", "mail_work");
      if (p == "named") place(named, "mail_named");
      if (p == "xdg") place(xdg / "pellmor" / "pelm.cfg", "mail_xdg");
      if (p == "home") place(home / ".config" / "pellmor" / "pelm.cfg", "mail_home");
    }
    std::vector<std::string> args = {"tpl.txt", "addr.lst"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const Outcome run = run_pelm_in(work, args, c.env);
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(run.status, 0) << c.what;
    for (const char* d : {"mail_work", "mail_named", "mail_xdg", "mail_home", "mail_other"}) {
      // Checks both sides: the directory of the expected file has the message and the others have
      // none.
      EXPECT_EQ(fs::exists(dir_ / d / "1.msg"), d == c.used) << c.what << ": " << d;
      // Leftovers would count in the next case, where the first message would also no longer be
      // numbered 1.
      fs::remove_all(dir_ / d);
    }
  }

  // A file named outright that is not there is told with its name.
  const Outcome missing = run_pelm_in(work, {"tpl.txt", "addr.lst", "--config=none.cfg"});
  // `work` still holds the pelm.cfg of the last case, so this also shows that a missing --config
  // file is not replaced by one the search would find.
  EXPECT_EQ(missing.err, "Error opening PELM.CFG: none.cfg: No such file or directory\n");
  EXPECT_EQ(missing.status, 1);
}

// A $PELM_CONFIG that cannot be read is told, not passed over for a file further down the
// search with another sender; a pelm.cfg in the current directory still comes first.
TEST_F(PelmProgramTest, UnreadablePelmConfigIsTold) {
  const fs::path xdg = dir_ / "xdg";
  fs::create_directories(xdg / "pellmor");
  // A sound file further down the search, with the same netmail directory as the rest. If pelm
  // fell back to it, the run would succeed and leave a message, which the checks below would
  // catch.
  std::ofstream(xdg / "pellmor" / "pelm.cfg") << kConfig;
  fs::create_directory(dir_ / "netmail");
  write_file("tpl.txt", "Hi\r\n");
  write_file("addr.lst", "One 2:5020/3\r\n");
  write_file("locked.cfg", kConfig);
  fs::permissions(dir_ / "locked.cfg", fs::perms::none);
  fs::create_directory(dir_ / "cfgdir");
  const std::string missing = (dir_ / "none.cfg").string();
  const struct {
    std::string named;
    std::string cause;
  } cases[] = {
      {missing, "No such file or directory"},
      {(dir_ / "cfgdir").string(), "Is a directory"},
      {(dir_ / "locked.cfg").string(), "Permission denied"},
  };
  for (const auto& c : cases) {
    if (c.cause == "Permission denied" && geteuid() == 0) continue;  // root reads it anyway
    const Outcome run = run_pelm_in(dir_, {"tpl.txt", "addr.lst"},
                                    {{"PELM_CONFIG", c.named}, {"XDG_CONFIG_HOME", xdg.string()}});
    EXPECT_EQ(run.out, kBanner) << c.named;
    EXPECT_EQ(run.err, "Error opening PELM.CFG: " + c.named + ": " + c.cause + "\n");
    EXPECT_EQ(run.status, 1) << c.named;
    EXPECT_TRUE(names_in(dir_ / "netmail").empty()) << c.named;
  }
  // With a pelm.cfg in the current directory, the missing file named by PELM_CONFIG is no longer
  // an error, because the search ends before it gets there.
  write_file("pelm.cfg", kConfig);
  const Outcome here = run_pelm_in(dir_, {"tpl.txt", "addr.lst"}, {{"PELM_CONFIG", missing}});
  EXPECT_EQ(here.err, "");
  EXPECT_EQ(here.status, 0);
  EXPECT_EQ(names_in(dir_ / "netmail"), std::set<std::string>{"1.msg"});
}

// Mistakes on the command line and in the settings that would misdirect or lose the whole
// run: each is told on standard error before anything is read or written, with exit 1.
TEST_F(PelmProgramTest, InputMistakesStopTheRunBeforeAnything) {
  fs::create_directory(dir_ / "netmail");
  write_file("tpl.txt", "Hi\r\n");
  write_file("addr.lst", "One 2:5020/3\r\n");
  // The relative target is resolved from the directory of the link, so it names the addr.lst
  // beside it.
  fs::create_symlink("addr.lst", dir_ / "link.lst");
  // A hard link has a path of its own with nothing in it to follow, so the match can be found only
  // by comparing the files' identity and not their names.
  fs::create_hard_link(dir_ / "tpl.txt", dir_ / "hard.txt");
  const std::string bad_sender_config =
      "NETMAILPATH netmail\r\nKILLSENT no\r\nFROMNAME Node_Keeper\r\n"
      "FROMADDRESS 2:5020/99x9\r\nORIGIN \"Example station\"\r\n";
  const struct {
    std::string what;
    std::string config;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"a FROMADDRESS that is not a whole address",
       bad_sender_config,
       {"tpl.txt", "addr.lst"},
       "Bad FROMADDRESS in PELM.CFG: \"2:5020/99x9\"\n"},
      {"a -FA that is not an address",
       kConfig,
       {"tpl.txt", "addr.lst", "-FAfoo"},
       "Bad address in -FA: \"foo\"\n"},
      {"a -FA with a zone but no net",
       kConfig,
       {"tpl.txt", "addr.lst", "-FA2:5020"},
       "Bad address in -FA: \"2:5020\"\n"},
      {"-FA alone",
       kConfig,
       {"tpl.txt", "addr.lst", "-FA", "--dry-run"},
       "Bad address in -FA: \"\"\n"},
      {"the same file twice",
       kConfig,
       {"addr.lst", "addr.lst"},
       "Template and address list are the same file\n"},
      {"the list through a symbolic link",
       kConfig,
       {"link.lst", "addr.lst"},
       "Template and address list are the same file\n"},
      {"the template under a second name",
       kConfig,
       {"tpl.txt", "hard.txt", "--dry-run"},
       "Template and address list are the same file\n"},
  };
  for (const auto& c : cases) {
    write_file("pelm.cfg", c.config);
    const Outcome run = run_pelm_in(dir_, c.args);
    EXPECT_EQ(run.out, kBanner) << c.what;
    EXPECT_EQ(run.err, c.error) << c.what;
    EXPECT_EQ(run.status, 1) << c.what;
    // netmail is shared by all cases and must still be empty after each; the run after the loop
    // relies on this to get 1.msg.
    EXPECT_TRUE(names_in(dir_ / "netmail").empty()) << c.what;
  }

  // What the sender's address leaves out comes from FROMADDRESS; the subject is every
  // subject word.
  write_file("pelm.cfg", kConfig);
  // "99.4" gives only node and point. Zone 2 and net 5020 are taken from the settings, which makes
  // the sender 2:5020/99.4, and the two subject words are joined by a blank.
  const Outcome run = run_pelm_in(dir_, {"tpl.txt", "addr.lst", "-FA99.4", "Monthly", "news"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  const std::string stored = slurp(dir_ / "netmail" / "1.msg");
  EXPECT_EQ(stored.substr(72, 13), std::string("Monthly news") + '\0');
  // The INTL line has no place for a point, so it shows the sender as 2:5020/99; the point 4
  // travels in the FMPT line checked next.
  EXPECT_NE(stored.find("\x01INTL 2:5020/3 2:5020/99\r"), std::string::npos);
  // The literal is split because F is a hexadecimal digit: written in one piece, the escape would
  // read on as \x01F. INTL and TOPT start with letters that are not, and need no split.
  EXPECT_NE(stored.find("\x01"
                        "FMPT 4\r"),
            std::string::npos);
  EXPECT_NE(stored.find("(2:5020/99.4)\r"), std::string::npos);
}

}  // namespace
}  // namespace pellmor
