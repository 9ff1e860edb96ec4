// The rollcall program itself, run as a process: exit statuses, what reaches standard
// output and standard error, the standard streams and pipes, and inputs that are no list.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;

// Whole streams are compared with this text, so a change to the banner's wording must be made here
// too.
const std::string kBanner =
    "Converter from node/point list to Pellmor's mail list, Version 1.0 for OS/2\n"
    "Copyright (C) the Pellmor developers\n";
// Zone and Host give the context 2:5020; the line with an empty keyword is then node 1 in it,
// which makes the address 2:5020/1.
const std::string kNodelist = "Zone,2\r\nHost,5020\r\n,1,S,L,Ivan_Petrov\r\n";
const std::string kNodelistEntries = "Ivan_Petrov                             2:5020/1\r\n";
// No input in these tests holds this name, so finding it in mail.lst afterwards shows that the old
// list was not replaced.
const std::string kOldEntries = "Old_Entry                               2:5020/9\r\n";

// The status is the exit status of the command line, or -1 when the shell that ran it did not exit
// normally.
struct ProcessResult {
  int status;
  std::string out;
  std::string err;
};

class RollcallProcessTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return temp_.file(name); }

  // Runs a bash command line in the scratch directory, in which ROLLCALL names the
  // program; at most 20 seconds, so that a program that hangs fails the test instead.
  ProcessResult shell(const std::string& command, const std::string& env = "") {
    // The two colour variables are unset first, so the caller's environment cannot change the
    // output; `env` comes after that and can set one again. The command stands in single quotes,
    // which leaves $ROLLCALL to the inner bash, so a command must not hold a single quote itself.
    // Standard input is /dev/null unless the command redirects it.
    const std::string line = "cd '" + temp_.path() +
                             "' && env -u NO_COLOR -u FORCE_COLOR ROLLCALL='" PELLMOR_BINARY_DIR
                             "/rollcall' PELM='" PELLMOR_BINARY_DIR "/pelm' " +
                             env + " timeout 20 bash -c '" + command +
                             "' >.stdout 2>.stderr </dev/null";
    // system() returns a wait status, which has to be taken apart to get the exit status. A
    // command stopped by timeout ends with 124, a status that no test here expects.
    const int raw = std::system(line.c_str());
    ProcessResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, temp_.read(".stdout"),
                         temp_.read(".stderr")};
    // Both capture files lie in the scratch directory. They go once they have been read, so that a
    // test comparing temp_.names() sees only its own files and what the program left.
    fs::remove(path(".stdout"));
    fs::remove(path(".stderr"));
    return result;
  }

  test_support::TempDir temp_;
};

TEST_F(RollcallProcessTest, ProgramRunsFromTheCommandLine) {
  // A list name left out is a failure a cron job must see.
  for (const char* command : {"$ROLLCALL", "$ROLLCALL NodeList.txt", "$ROLLCALL --unique -"}) {
    // In the last command --unique is an option and "-" the only name, so one name is still
    // lacking and the usage screen comes with status 2.
    const ProcessResult usage = shell(command);
    EXPECT_EQ(usage.status, 2) << command;
    EXPECT_NE(usage.out.find("USAGE: ROLLCALL"), std::string::npos) << command;
  }

  temp_.write("NodeList.txt", kNodelist);
  const ProcessResult converted = shell("$ROLLCALL NodeList.txt mail.lst");
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.out, kBanner + "Nodelist NodeList.txt converted.\n");
  EXPECT_EQ(converted.err, "");
  EXPECT_EQ(temp_.read("mail.lst"), kNodelistEntries);

  // Standard output is a file here, where no colour comes by itself, as the run above shows;
  // FORCE_COLOR turns it on. The line is wrapped in the yellow code and the reset code, with the
  // line end after the reset.
  const ProcessResult coloured = shell("$ROLLCALL NodeList.txt mail.lst", "FORCE_COLOR=1");
  EXPECT_NE(coloured.out.find("\x1b[93mNodelist NodeList.txt converted.\x1b[0m\n"),
            std::string::npos);
}

TEST_F(RollcallProcessTest, HelpVersionAndErrorLinesWithTheirCauses) {
  for (const char* command :
       {"$ROLLCALL --help", "$ROLLCALL -h x y", "$ROLLCALL x \"-?\" y", "$ROLLCALL x y --help"}) {
    // Help that was asked for ends with 0, unlike the usage screen for missing names. The "-?" is
    // quoted in its command because bash would otherwise take the question mark as a file pattern.
    const ProcessResult help = shell(command);
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("USAGE: ROLLCALL [NodeList] [MailList]"), std::string::npos);
    EXPECT_NE(help.out.find("--flag=LIST"), std::string::npos);
    EXPECT_EQ(help.err, "") << command;
  }
  // Several of these commands give y as the output name, so a conversion started in spite of the
  // help word would show here.
  EXPECT_FALSE(temp_.has("y"));
  const ProcessResult version = shell("$ROLLCALL --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "rollcall (Pellmor) 1.0\n");

  temp_.write("list", kNodelist);
  temp_.make_dir("dir");
  // Status 1 stands for a run refused before anything was written. /dev/full can be opened and
  // fails only when written to, so it ends with 2 and the fatal line instead.
  const struct {
    const char* command;
    int status;
    const char* err;
  } errors[] = {
      {"$ROLLCALL nothing.txt mail.lst", 1,
       "Error opening nothing.txt: No such file or directory\n"},
      {"$ROLLCALL dir mail.lst", 1, "Error opening dir: Is a directory\n"},
      {"$ROLLCALL list dir", 1, "Error creating dir: Is a directory\n"},
      {"$ROLLCALL list no/such/mail.lst", 1,
       "Error creating no/such/mail.lst: No such file or directory\n"},
      {"$ROLLCALL list list", 1, "Input and output are the same file\n"},
      {"$ROLLCALL --frobnicate list mail.lst", 1, "Unknown option --frobnicate\n"},
      {"$ROLLCALL list /dev/full", 2, "Fatal I/O error: No space left on device\n"},
  };
  for (const auto& e : errors) {
    const ProcessResult result = shell(e.command);
    EXPECT_EQ(result.status, e.status) << e.command;
    // The banner is on standard output even when the run is refused; only the error line goes to
    // standard error.
    EXPECT_EQ(result.out, kBanner) << e.command;
    EXPECT_EQ(result.err, e.err) << e.command;
  }
  EXPECT_EQ(temp_.names(), (std::set<std::string>{"dir", "list"}));
}

TEST_F(RollcallProcessTest, ListsComeFromPipesAndGoToStandardOutput) {
  temp_.write("list", kNodelist);
  const struct {
    const char* command;
    const char* closing;  // the closing line, on standard output
  } into_a_file[] = {
      {"$ROLLCALL - mail.lst < list", "Nodelist - converted.\n"},
      {"cat list | $ROLLCALL - mail.lst", "Nodelist - converted.\n"},
      {"$ROLLCALL <(cat list) mail.lst", nullptr},  // /dev/fd/N, a pipe
      {"$ROLLCALL /dev/stdin mail.lst < list", "Nodelist /dev/stdin converted.\n"},
  };
  // The closing line is left unchecked where it is null: bash picks the number in /dev/fd/N, so
  // the name in that line is not known beforehand.
  for (const auto& c : into_a_file) {
    // The old list is put back before each run, so a run that writes nothing cannot pass on the
    // list of the run before.
    temp_.write("mail.lst", kOldEntries);
    const ProcessResult result = shell(c.command);
    EXPECT_EQ(result.status, 0) << c.command;
    if (c.closing != nullptr) {
      EXPECT_EQ(result.out, kBanner + c.closing) << c.command;
    }
    EXPECT_EQ(result.err, "") << c.command;
    EXPECT_EQ(temp_.read("mail.lst"), kNodelistEntries) << c.command;
  }

  // The list alone on standard output; banner and closing line on standard error.
  for (const char* command : {"$ROLLCALL list -", "cat list | $ROLLCALL - -"}) {
    const ProcessResult piped = shell(command);
    EXPECT_EQ(piped.status, 0) << command;
    EXPECT_EQ(piped.out, kNodelistEntries) << command;
    EXPECT_EQ(piped.err.substr(0, kBanner.size()), kBanner) << command;
    // The two commands name their input differently, "list" and "-", so only the end of the
    // closing line is compared.
    EXPECT_NE(piped.err.find(" converted.\n"), std::string::npos) << command;
  }
  const ProcessResult refused = shell("$ROLLCALL nothing -");
  EXPECT_EQ(refused.status, 1);
  // A reader at the other end of a pipe gets no byte from a refused run; the banner and the reason
  // both go to standard error.
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, kBanner + "Error opening nothing: No such file or directory\n");

  // /dev/null is an empty list: nothing to convert.
  temp_.write("mail.lst", kOldEntries);
  const ProcessResult empty = shell("$ROLLCALL /dev/null mail.lst");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "No nodes or points found in /dev/null\n");
  EXPECT_EQ(temp_.read("mail.lst"), kOldEntries);
  EXPECT_EQ(temp_.names(), (std::set<std::string>{"list", "mail.lst"}));
}

TEST_F(RollcallProcessTest, StandardOutputGetsTheListOnlyWhenTheWholeConversionSucceeded) {
  // Far more entries than any buffer holds, then a byte that makes the input no list.
  std::string big = kNodelist;
  for (int node = 2; node <= 20000; ++node) {
    big += "," + std::to_string(node) + ",S,L,Sysop_" + std::to_string(node) + "\r\n";
  }
  temp_.write("big", big);
  // The length is given because a string made from "\0" alone would end at the zero and be empty.
  temp_.write("big_then_zero", big + std::string("\0", 1));
  temp_.write("points", "Boss,2:5020/1\r\n,7,S,L,Olga\r\n");
  temp_.write("comments", ";A no list\r\n");
  const struct {
    const char* command;
    int status;
    const char* err;  // the last line
  } failures[] = {
      {"$ROLLCALL big_then_zero -", 1, "big_then_zero:20003: contains a 0 byte\n"},
      {"$ROLLCALL big big_then_zero -", 1, "big_then_zero:20003: contains a 0 byte\n"},
      {"$ROLLCALL big comments -", 1, "No nodes or points found in comments\n"},
      {"cat big | $ROLLCALL - comments -", 1, "No nodes or points found in comments\n"},
  };
  for (const auto& f : failures) {
    // In each case thousands of entries have been read before the fault is met, so a program that
    // wrote them out as it went would have filled standard output already.
    const ProcessResult result = shell(f.command);
    EXPECT_EQ(result.status, f.status) << f.command;
    EXPECT_EQ(result.out, "") << f.command;
    EXPECT_EQ(result.err, kBanner + f.err) << f.command;
  }
  // Several inputs, standard input among them, into one list on standard output.
  const ProcessResult both = shell("cat points | $ROLLCALL big - -");
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.err, kBanner + "Nodelist big converted.\nPointlist - converted.\n");
  // 20000 nodes from big and one point from standard input, with one line end each.
  EXPECT_EQ(std::count(both.out.begin(), both.out.end(), '\n'), 20001);
  // The inputs are taken in command-line order, so the point comes last. Its Boss line gives
  // 2:5020/1 and its own number 7 makes that 2:5020/1.7.
  EXPECT_TRUE(both.out.ends_with("Olga                                    2:5020/1.7\r\n"));
}

TEST_F(RollcallProcessTest, AFileSizeLimitIsAFailedWriteOfBothPrograms) {
  // Far more than the limit of 1 KiB (ulimit -f counts in KiB).
  std::string list = kNodelist;
  // An entry takes at least 50 bytes, 40 for the name, 8 for the address and 2 for the line end,
  // so 100 entries come to about five times the limit.
  for (int node = 2; node <= 100; ++node) {
    list += "," + std::to_string(node) + ",S,L,Sysop_" + std::to_string(node) + "\r\n";
  }
  temp_.write("list", list);
  temp_.write("mail.lst", kOldEntries);
  temp_.write("pelm.cfg",
              "NETMAILPATH netmail\nKILLSENT no\nFROMNAME Announcer\nFROMADDRESS 2:5020/1\n"
              "ORIGIN \"Test\"\n");
  std::string tpl = "Hello, @Name!\r\n";
  // 40 lines of 72 bytes make a message of more than 2800 bytes, over the limit as well.
  for (int line = 0; line < 40; ++line) tpl += std::string(70, 'x') + "\r\n";
  temp_.write("tpl.txt", tpl);
  temp_.write("one.lst", kNodelistEntries);
  temp_.make_dir("netmail");
  const struct {
    const char* command;
    int status;
    const char* err;  // found in standard error
  } cases[] = {
      {"ulimit -f 1; $ROLLCALL list mail.lst", 2, "Fatal I/O error: File too large\n"},
      {"ulimit -f 1; $PELM tpl.txt one.lst", 1, "File too large\n"},
  };
  for (const auto& c : cases) {
    // The limit is set inside the inner bash, so it holds for that command alone and not for the
    // test program or the next case.
    const ProcessResult result = shell(c.command);
    EXPECT_EQ(result.status, c.status) << c.command << result.out << result.err;
    EXPECT_TRUE(result.err.ends_with(c.err)) << c.command << ": " << result.err;
  }
  // Nothing half-written is left: the old list stands, and no message was stored.
  EXPECT_EQ(temp_.read("mail.lst"), kOldEntries);
  EXPECT_EQ(temp_.names(), (std::set<std::string>{"list", "mail.lst", "netmail", "one.lst",
                                                  "pelm.cfg", "tpl.txt"}));
  EXPECT_TRUE(fs::is_empty(path("netmail")));
}

TEST_F(RollcallProcessTest, AFifoIsReadOnceItsWriterCame) {
  temp_.write("list", kNodelist);
  temp_.make_fifo("fifo");
  // rollcall waits for the writer, whichever of the two comes first.
  for (const char* command : {"$ROLLCALL fifo mail.lst & sleep 0.2; cat list > fifo; wait $!",
                              "cat list > fifo & sleep 0.2; $ROLLCALL fifo mail.lst"}) {
    // In the first command `wait $!` hands on the status of the rollcall in the background; in the
    // second, rollcall itself is the last command. The pause of 0.2 seconds lets the first of the
    // two get as far as opening the fifo.
    const ProcessResult result = shell(command);
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_EQ(result.out, kBanner + "Nodelist fifo converted.\n") << command;
    EXPECT_EQ(temp_.read("mail.lst"), kNodelistEntries) << command;
  }
}

TEST_F(RollcallProcessTest, InputsThatAreNoListEndWithAClearLine) {
  const std::string long_line(1 << 20, 'x');
  // Strings that hold zeros are built with a length, or they would stop at the first one. The two
  // endless inputs show that reading ends at the first zero: a program that looked for a line end
  // first would run into the time limit.
  const struct {
    const char* what;
    std::string list;  // written to "in"; empty for a command of its own
    const char* command;
    int status;
    std::string err;
  } cases[] = {
      {"binary garbage with zeros",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10) +
           long_line,
       "$ROLLCALL in mail.lst", 1, "in:1: contains a 0 byte\n"},
      {"zeros after good lines", kNodelist + std::string(100, '\0'), "$ROLLCALL in mail.lst", 1,
       "in:4: contains a 0 byte\n"},
      {"garbage without zeros or entries", "\xff\xfe\x80\x81 ;,:/\r\n\x1b[31m\x07\x08\r\n",
       "$ROLLCALL in mail.lst", 1, "No nodes or points found in in\n"},
      {"a 1 MB line without a line end", long_line, "$ROLLCALL in mail.lst", 1,
       "No nodes or points found in in\n"},
      {"endless zeros", "", "$ROLLCALL /dev/zero mail.lst", 1, "/dev/zero:1: contains a 0 byte\n"},
      {"endless zeros through a pipe", "", "head -c 100000000 /dev/zero | $ROLLCALL - mail.lst", 1,
       "-:1: contains a 0 byte\n"},
  };
  for (const auto& c : cases) {
    // "in" is written even for the commands that do not read it, empty then, so one set of
    // expected names fits all the cases.
    temp_.write("in", c.list);
    temp_.write("mail.lst", kOldEntries);
    const ProcessResult result = shell(c.command);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.out, kBanner) << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
    EXPECT_EQ(temp_.read("mail.lst"), kOldEntries) << c.what;
    EXPECT_EQ(temp_.names(), (std::set<std::string>{"in", "mail.lst"})) << c.what;
  }
  // A node line of 1 MB is taken up to its 255th character, like any long line.
  temp_.write("in", "Zone,2\r\nHost,5020\r\n,1,S,L,Long_Line_Keeper," + long_line);
  // The name is the fifth field and lies well within the first 255 characters, so the cut takes
  // away only what follows it.
  const ProcessResult long_node = shell("$ROLLCALL in mail.lst");
  EXPECT_EQ(long_node.status, 0);
  EXPECT_EQ(temp_.read("mail.lst"), "Long_Line_Keeper                        2:5020/1\r\n");
}

TEST_F(RollcallProcessTest, ReadmeOneLinerReachesANetThroughPelm) {
  // The command line says NODELIST; the day file is found from that, and its full name appears in
  // the closing line.
  temp_.write("NODELIST.067",
              "Zone,2,Europe,Here,Zone_Keeper\r\n"
              "Region,50,Russia,Here,Region_Keeper\r\n"
              "Host,5020,Moscow,Moscow,Net_Keeper\r\n"
              ",1,S,L,Ivan_Petrov\r\n"
              "Hub,100,S,L,Hub_Keeper\r\n"
              "Host,5030,Other,Here,Other_Keeper\r\n"
              ",1,S,L,Elsewhere\r\n");
  temp_.write("pelm.cfg",
              "NETMAILPATH netmail\nKILLSENT no\nFROMNAME Announcer\nFROMADDRESS 2:5020/1\n"
              "ORIGIN \"Test\"\n");
  temp_.write("tpl.txt", "Hello, @Name!\r\n");
  temp_.make_dir("netmail");
  const ProcessResult result =
      shell("set -o pipefail; $ROLLCALL --net=5020 --coordinators NODELIST - | $PELM tpl.txt -");
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // The host, the node and the hub of net 5020: three messages.
  int stored = 0;
  // Each message is a file of its own ending in .msg, so counting those files counts the
  // addressees.
  for (const auto& entry : fs::directory_iterator(path("netmail"))) {
    if (entry.path().extension() == ".msg") ++stored;
  }
  EXPECT_EQ(stored, 3) << result.out << result.err;
  // The list goes into the pipe, so the closing line comes on standard error. The zone, the region
  // and the whole of net 5030 are left out of the 3.
  EXPECT_NE(result.err.find("Nodelist NODELIST.067 converted: 3 entries."), std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace pellmor
