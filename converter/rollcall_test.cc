/*
 * Runs whole conversions through run_rollcall inside the test process, on real files in a scratch
 * directory that are reached through a FakeFileSystem, which counts calls and can make them fail.
 * A test writes its inputs, runs, and compares the exit status, the console text, the bytes of the
 * output list and the names left in the directory. Status 0 is a finished run, 1 a refusal or a
 * list without entries, 2 the usage screen or a failed read or write. Console text goes to the
 * first console, or to the second when the list itself goes to standard output.
 */
#include "converter/rollcall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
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
// This is the whole screen when names are missing; when help is asked for, the options follow it.
const std::string kUsage =
    "     USAGE: ROLLCALL [NodeList] [MailList]\n"
    "\n"
    "            [NodeList] - nodelist or pointlist\n"
    "            [MailList] - file where addresses from node/point list are stored\n";

const std::string kNodelist = "Zone,2\r\nHost,5020\r\n,1,S,L,Ivan_Petrov\r\n";
const std::string kNodelistEntries = "Ivan_Petrov                             2:5020/1\r\n";
// The Boss line gives 2:5020/1 and the point's number is added after a dot, so Olga becomes
// 2:5020/1.7.
const std::string kPointlist = "Boss,2:5020/1\r\nPoint,7,S,L,Olga\r\n";
// The name is in none of the inputs, so finding it afterwards proves that the old list was left
// alone.
const std::string kOldEntries = "Old_Entry                               2:5020/9\r\n";

using test_support::ConsoleCapture;

// One address list entry: the name padded to 40, the address.
std::string entry_of(std::string name, const std::string& address) {
  // "Olga" gets 36 spaces. A name of more than 40 characters keeps its length and the address
  // follows it at once, since the larger of the two sizes is taken.
  name.resize(std::max<std::size_t>(name.size(), 40), ' ');
  return name + address + "\r\n";
}

// gtest makes a new fixture for each test, so the directory, the call counts and the captured text
// start empty. Within one test they are shared by all runs that use them, which is why loops that
// compare text make captures of their own.
class RollcallTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return temp_.file(name); }

  int run(const std::vector<std::string>& args) {
    return run_rollcall(args, files_, out_.console(), err_.console());
  }

  test_support::TempDir temp_;
  // Must stay below temp_: members are initialised in the order of their declaration, and this one
  // takes its path from temp_.
  const fs::path dir_{temp_.path()};
  FakeFileSystem files_;
  ConsoleCapture out_;  // standard output, with standard error for error lines
  ConsoleCapture err_;  // standard error for banner and closing line
};

TEST_F(RollcallTest, UsageScreenWithFewerThanTwoNames) {
  temp_.write("in", kNodelist);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{path("in")},
        std::vector<std::string>{"--unique", path("in"), "--coordinators"}}) {
    ConsoleCapture out;
    ConsoleCapture err;
    // The third command line has three words but one name, because options are taken out before
    // the names are counted.
    EXPECT_EQ(run_rollcall(args, files_, out.console(), err.console()), 2);
    EXPECT_EQ(out.text(), kBanner + kUsage);
    EXPECT_EQ(out.errors() + err.text(), "");
  }
  // The names are counted before any file is looked at, so even the input that exists is neither
  // looked up nor opened.
  EXPECT_EQ(files_.calls(FsOp::open) + files_.calls(FsOp::create) + files_.calls(FsOp::stat), 0);
  EXPECT_EQ(temp_.names(), std::set<std::string>{"in"});
}

TEST_F(RollcallTest, HelpAnywhereAndVersionTouchNoFile) {
  for (const char* help : {"-h", "-?", "--help"}) {
    ConsoleCapture out;
    // The help word stands between the names and the output is "-", yet the help still goes to the
    // first console. The input was never written, so a run that tried to convert would fail.
    EXPECT_EQ(run_rollcall({path("in"), help, "-"}, files_, out.console(), err_.console()), 0);
    const std::string said = out.text();
    // Only the beginning is compared, because the list of options follows the usage lines.
    EXPECT_EQ(said.substr(0, kBanner.size() + kUsage.size()), kBanner + kUsage) << help;
    EXPECT_NE(said.find("--coordinators"), std::string::npos) << help;
    EXPECT_NE(said.find("--version"), std::string::npos) << help;
    EXPECT_EQ(out.errors(), "");
  }
  ConsoleCapture out;
  EXPECT_EQ(
      run_rollcall({path("in"), "--version", path("out")}, files_, out.console(), err_.console()),
      0);
  EXPECT_EQ(out.text(), "rollcall (Pellmor) 1.0\n");
  // The count covers the three help runs and the version run together.
  EXPECT_EQ(files_.total_calls(), 0);
  EXPECT_EQ(temp_.names(), std::set<std::string>{});
}

TEST_F(RollcallTest, ConvertsAndTellsTheKindWithTheInputNameAsTyped) {
  struct Case {
    std::string list;
    std::string closing;  // before the input name
    std::string entries;
  };
  // The kind in the closing line depends on the content alone: the same file name is used for all
  // three lists.
  const std::vector<Case> cases = {
      {kNodelist, "Nodelist ", kNodelistEntries},
      {kPointlist, "Pointlist ", "Olga                                    2:5020/1.7\r\n"},
      // Nodes first, points last: the last recognised line decides.
      {kNodelist + kPointlist, "Pointlist ",
       kNodelistEntries + "Olga                                    2:5020/1.7\r\n"},
  };
  fs::create_directory(dir_ / "Lists");
  for (const Case& c : cases) {
    temp_.write("Lists/NODELIST.362", c.list);
    // A relative, mixed-case name.
    const std::string typed = (dir_ / "Lists" / "." / "NODELIST.362").string();
    ConsoleCapture out;
    ConsoleCapture err;
    EXPECT_EQ(run_rollcall({typed, path("mail.lst")}, files_, out.console(), err.console()), 0);
    EXPECT_EQ(out.text(), kBanner + c.closing + typed + " converted.\n");
    EXPECT_EQ(out.errors() + err.text(), "");
    EXPECT_EQ(temp_.read("mail.lst"), c.entries);
  }
  // Nothing but the list is left beside it.
  EXPECT_EQ(temp_.names(), (std::set<std::string>{"Lists", "mail.lst"}));
}

// The zone 2 pointlist's layout: the points under a Boss line have an empty keyword.
const std::string kBossLayout =
    ";A Zone 2 Pointlist for Friday, March 7, 2025 -- Day number 066 : 48070\r\n"
    ";A\r\n"
    "Boss,2:5020/545\r\n"
    ",1,Home_Station,Moscow,Pavel_Orlov,-Unpublished-,300,MO\r\n"
    ",2,Night_Owl,Moscow,Nina_Kotova,-Unpublished-,300,MO,IBN\r\n"
    "Boss,2:5020/1042\r\n"
    ",1,Dacha,Tver,Oleg_Belov,-Unpublished-,300,MO\r\n"
    "Point,7,Old_Style,Tver,Irina_Lis,-Unpublished-,300,MO\r\n"
    ",8,After_Point,Tver,Gleb_Sova,-Unpublished-,300,MO\r\n";

// Point numbers start again under each Boss, so 545.1 and 1042.1 are different addresses. The line
// with the keyword Point belongs to the Boss above it just as the lines with an empty keyword do.
const std::string kBossLayoutEntries =
    entry_of("Pavel_Orlov", "2:5020/545.1") + entry_of("Nina_Kotova", "2:5020/545.2") +
    entry_of("Oleg_Belov", "2:5020/1042.1") + entry_of("Irina_Lis", "2:5020/1042.7") +
    entry_of("Gleb_Sova", "2:5020/1042.8");

TEST_F(RollcallTest, PointsWithAnEmptyKeywordUnderABossAreItsPoints) {
  const std::string& points = kBossLayoutEntries;
  // In the last case node 1 is followed by point 3 of 2:5020/1, and then Zone,3 and Host,33 make
  // the line numbered 4 the node 3:33/4. That is the last line recognised, so the list counts as a
  // nodelist.
  const struct {
    const char* what;
    std::string list;
    const char* option;  // or null
    std::string entries;
    const char* closing;
  } cases[] = {
      {"boss layout", kBossLayout, nullptr, points, "Pointlist "},
      // Before, 2:5020/1 came twice and the second point was dropped.
      {"boss layout, every address once", kBossLayout, "--unique", points, "Pointlist "},
      // In a nodelist a line with an empty keyword is a node; after a Boss line it is a
      // point; a Zone line makes the next ones nodes again.
      {"nodelist, points, nodelist",
       kNodelist + "Boss,2:5020/1\r\n,3,S,L,Boss_Point\r\nZone,3\r\nHost,33\r\n,4,S,L,Node\r\n",
       nullptr,
       kNodelistEntries + entry_of("Boss_Point", "2:5020/1.3") + entry_of("Node", "3:33/4"),
       "Nodelist "},
  };
  for (const auto& c : cases) {
    temp_.write("pnt", c.list);
    std::vector<std::string> args = {path("pnt"), path("mail.lst")};
    if (c.option != nullptr) args.insert(args.begin(), c.option);
    ConsoleCapture out;
    EXPECT_EQ(run_rollcall(args, files_, out.console(), err_.console()), 0) << c.what;
    EXPECT_EQ(temp_.read("mail.lst"), c.entries) << c.what;
    std::string closing = c.closing + path("pnt") + " converted";
    // The counts appear only when an option was given. The five points have five different
    // addresses, so none is dropped.
    if (c.option != nullptr) closing += ": 5 entries, 0 duplicates dropped";
    EXPECT_EQ(out.text(), kBanner + closing + ".\n") << c.what;
  }
}

TEST_F(RollcallTest, AListOnStandardOutputLeavesBannerAndClosingLineToStandardError) {
  temp_.write("in", kNodelist);
  ConsoleCapture out;
  ConsoleCapture err;
  // "-" goes through the file system as standard output, which is not captured here:
  // what matters is where the console lines go.
  testing::internal::CaptureStdout();
  // The process's own standard output is captured around this call only, because "-" writes the
  // list there and not to either console.
  EXPECT_EQ(run_rollcall({path("in"), "-"}, files_, out.console(), err.console()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kNodelistEntries);
  // The first console stays silent: a banner on standard output would end up inside the list.
  EXPECT_EQ(out.text() + out.errors(), "");
  EXPECT_EQ(err.text(), kBanner + "Nodelist " + path("in") + " converted.\n");
}

TEST_F(RollcallTest, AnInputWithoutEntriesWritesNothingAndSaysSo) {
  // Each list lacks entries for another reason: it has no lines, its Hub line counts only with
  // --coordinators, its one node is marked Down, or it holds nothing but end-of-file bytes.
  const std::vector<std::string> lists = {
      "", ";A comment only\r\nHub,1\r\n", "Zone,2\r\nHost,5020\r\nDown,3,S,L,Gone\r\n",
      "\x1A\r\n\x1A",  // end-of-file bytes alone (a line after one is read on)
  };
  for (const std::string& list : lists) {
    temp_.write("in", list);
    temp_.write("out", kOldEntries);
    ConsoleCapture out;
    EXPECT_EQ(run_rollcall({path("in"), path("out")}, files_, out.console(), err_.console()), 1);
    EXPECT_EQ(out.text(), kBanner);
    EXPECT_EQ(out.errors(), "No nodes or points found in " + path("in") + "\n");
    // An empty result must not wipe out a good list, so the old output stays and no half-made file
    // is left beside it.
    EXPECT_EQ(temp_.read("out"), kOldEntries);
    EXPECT_EQ(temp_.names(), (std::set<std::string>{"in", "out"}));
  }
  // No output is made either.
  temp_.write("in", ";A nothing\r\n");
  // The same run with an output that did not exist before: none is created for the sake of an
  // empty result.
  EXPECT_EQ(run({path("in"), path("new.lst")}), 1);
  EXPECT_FALSE(temp_.has("new.lst"));
}

TEST_F(RollcallTest, RefusalsLeaveTheFilesAloneAndEndWithStatusOne) {
  struct Case {
    const char* what;
    std::string input;
    std::string output;
    std::string message;
  };
  temp_.write("list", kNodelist);
  // A hard link is a second name for the same file that no comparison of paths would reveal, so
  // the check has to look at the files themselves.
  fs::create_hard_link(path("list"), path("link"));
  // The three "same file" cases reach one file by the same name, by another spelling of the path
  // and by another directory entry.
  const std::vector<Case> cases = {
      {"missing input", path("missing"), path("out"),
       "Error opening " + path("missing") + ": No such file or directory"},
      {"input is a directory", dir_.string(), path("out"),
       "Error opening " + dir_.string() + ": Is a directory"},
      {"output in a missing directory", path("list"), path("no/such/out"),
       "Error creating " + path("no/such/out") + ": No such file or directory"},
      {"output is a directory", path("list"), dir_.string(),
       "Error creating " + dir_.string() + ": Is a directory"},
      {"same name", path("list"), path("list"), "Input and output are the same file"},
      {"same file by another path", path("list"), (dir_ / "." / "list").string(),
       "Input and output are the same file"},
      {"same file by a hard link", path("list"), path("link"),
       "Input and output are the same file"},
      {"an unknown option", path("list"), path("out"), "Unknown option --nets=1"},
      {"a bad value", path("list"), path("out"),
       "Bad value in --zone=2,x: numbers 0 to 65535 separated by commas are expected"},
  };
  for (const Case& c : cases) {
    temp_.write("out", kOldEntries);
    std::vector<std::string> args = {c.input, c.output};
    // The case has no field for options, so its message tells which one to add. One is put behind
    // the names and the other before them, as both places are allowed.
    if (c.message.find("--nets") != std::string::npos) args.push_back("--nets=1");
    if (c.message.find("--zone") != std::string::npos) args.insert(args.begin(), "--zone=2,x");
    ConsoleCapture out;
    ConsoleCapture err;
    EXPECT_EQ(run_rollcall(args, files_, out.console(), err.console()), 1) << c.what;
    EXPECT_EQ(out.text(), kBanner) << c.what;
    EXPECT_EQ(out.errors(), c.message + "\n") << c.what;
    EXPECT_EQ(temp_.read("out"), kOldEntries) << c.what;
    // The input is compared as well, since in the "same file" cases it is also the file that would
    // have been overwritten.
    EXPECT_EQ(temp_.read("list"), kNodelist) << c.what;
    EXPECT_EQ(temp_.names(), (std::set<std::string>{"link", "list", "out"})) << c.what;
  }
  // A missing directory in the output's path is reported, not created.
  EXPECT_FALSE(fs::exists(path("no")));
}

TEST_F(RollcallTest, ArgumentsTheWrongWayRoundNeverCostTheNodelist) {
  // The sysop swapped the names: the "output" is a nodelist or pointlist, the "input" an
  // address list (or anything else). Whatever the input, the list survives byte for byte.
  const std::string entries_as_input = kNodelistEntries;
  // The telling line may come first or after other lines, and may end in CR LF, CR alone or LF
  // alone. Each keyword used here is enough to refuse the file, as are the comment beginnings ";A"
  // and ";S".
  const std::vector<std::string> lists = {
      ";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 12345\r\n" +
          kNodelist + "\x1A",
      "Zone,2,Europe\r\n",
      "Some_Name  2:5020/1\nHost,5020,Moscow\n",  // an address list and then a host line
      ";S Pointlist segment\r\n" + kPointlist,
      "Boss,2:5020/1\r\n",
      "Point,7,S,L,Olga\r\n",
      "Pvt,9,S,L,Private\r\n",
      "x\rHold,4,S,L,H\r",
      "x\nDown,4,S,L,D",
  };
  for (const std::string& list : lists) {
    temp_.write("NODELIST.362", list);
    // The input has a line that converts, so the run cannot end with "No nodes or points found"
    // and the refusal must come from looking at the output.
    temp_.write("mail.lst", entries_as_input + kNodelist);  // converts to an entry
    ConsoleCapture out;
    EXPECT_EQ(run_rollcall({path("mail.lst"), path("NODELIST.362")}, files_, out.console(),
                           err_.console()),
              1)
        << list;
    EXPECT_EQ(out.errors(),
              path("NODELIST.362") + " looks like a nodelist, not an address list: not replaced\n");
    // Compared byte for byte, with the end-of-file byte and the bare CR line ends that some of the
    // lists have.
    EXPECT_EQ(temp_.read("NODELIST.362"), list);
    EXPECT_EQ(temp_.names(), (std::set<std::string>{"NODELIST.362", "mail.lst"}));
  }
  // Address lists, even with commas and semicolons in names, are replaced as always.
  for (const std::string& old_list :
       {std::string(""), kOldEntries, std::string("Zone_Keeper,Jr  2:2/0\r\nName;S 1:1/1\r\n"),
        std::string("ZoneX,1\r\nA ;A\r\n")}) {
    // These old lists come close to a nodelist without being one: in "ZoneX,1" the keyword goes
    // on, and ";A" and ";S" stand inside a line, not at its beginning. An empty file may be
    // replaced too.
    temp_.write("in", kNodelist);
    temp_.write("out", old_list);
    EXPECT_EQ(run({path("in"), path("out")}), 0) << old_list;
    EXPECT_EQ(temp_.read("out"), kNodelistEntries);
  }
}

TEST_F(RollcallTest, AReplacedListKeepsItsPermissionsAndANewOneGetsThoseOfAnyNewFile) {
  temp_.write("in", kNodelist);
  temp_.write("old.lst", kOldEntries);
  // 0640 differs from what a new file gets under the usual mask, so the test fails if the mode of
  // the old list is not carried over.
  ASSERT_EQ(::chmod(path("old.lst").c_str(), 0640), 0);
  EXPECT_EQ(run({path("in"), path("old.lst")}), 0);
  struct stat st {};
  ASSERT_EQ(::stat(path("old.lst").c_str(), &st), 0);
  // The mask 07777 keeps the permission bits and drops the file type, which st_mode holds as well.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(temp_.read("old.lst"), kNodelistEntries);

  // The mask belongs to the whole process. It is set to 022 so that the expected mode is known,
  // 0666 less 022 being 0644, and is put back right after the run.
  const mode_t old_mask = ::umask(022);
  EXPECT_EQ(run({path("in"), path("new.lst")}), 0);
  ::umask(old_mask);
  ASSERT_EQ(::stat(path("new.lst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(RollcallTest, AListBehindASymbolicLinkIsReplacedAndTheLinkStays) {
  temp_.write("in", kNodelist);
  fs::create_directory(dir_ / "lists");
  // In the chain, mail.lst leads to lists/hop, which holds just "real.lst": that is looked up from
  // the directory of the link, giving lists/real.lst, and not from the directory of mail.lst.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it holds
    const char* file;  // the file the links lead to, or null for none
    const char* old;   // its content before, or null when it is not there
    int status;
    std::string errors;
    std::string after;  // the file's content after
  } cases[] = {
      {"relative",
       {{"mail.lst", "lists/real.lst"}},
       "lists/real.lst",
       "Old_Entry  1:1/1\r\n",
       0,
       "",
       kNodelistEntries},
      {"absolute",
       {{"mail.lst", (dir_ / "lists/real.lst").string()}},
       "lists/real.lst",
       "Old_Entry  1:1/1\r\n",
       0,
       "",
       kNodelistEntries},
      {"a chain, relative to each link",
       {{"mail.lst", "lists/hop"}, {"lists/hop", "real.lst"}},
       "lists/real.lst",
       "Old_Entry  1:1/1\r\n",
       0,
       "",
       kNodelistEntries},
      {"leading nowhere yet",
       {{"mail.lst", "lists/real.lst"}},
       "lists/real.lst",
       nullptr,
       0,
       "",
       kNodelistEntries},
      {"to a nodelist",
       {{"mail.lst", "lists/real.lst"}},
       "lists/real.lst",
       "Zone,2\r\n",
       1,
       path("mail.lst") + " looks like a nodelist, not an address list: not replaced\n",
       "Zone,2\r\n"},
      {"a loop",
       {{"mail.lst", "lists/hop"}, {"lists/hop", "../mail.lst"}},
       nullptr,
       nullptr,
       1,
       "Error creating " + path("mail.lst") + ": Too many levels of symbolic links\n",
       ""},
  };
  for (const auto& c : cases) {
    // The target is stored as text and need not exist, which allows the link that leads nowhere
    // yet and the loop.
    for (const auto& [link, target] : c.links) fs::create_symlink(target, dir_ / link);
    if (c.old != nullptr) temp_.write(c.file, c.old);
    ConsoleCapture out;
    EXPECT_EQ(run_rollcall({path("in"), path("mail.lst")}, files_, out.console(), err_.console()),
              c.status)
        << c.what;
    EXPECT_EQ(out.errors(), c.errors) << c.what;
    // Writing a new list over the name that was typed would turn the link into a plain file; each
    // link must still be one and hold the same text.
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir_ / link)) << c.what << ": " << link;
      EXPECT_EQ(fs::read_symlink(dir_ / link), target) << c.what;
    }
    if (c.file != nullptr) {
      EXPECT_EQ(temp_.read(c.file), c.after) << c.what;
    }
    // Nothing new beside the links or the file.
    std::set<std::string> in_lists;
    // temp_.names() shows only the top directory, so what lies in lists is gathered separately. A
    // new file left next to the real list would be found here.
    for (const auto& entry : fs::directory_iterator(dir_ / "lists")) {
      in_lists.insert(entry.path().filename().string());
    }
    std::set<std::string> expected;
    for (const auto& [link, target] : c.links) {
      // "lists/" has 6 characters, so "lists/hop" becomes "hop", the form in which the directory
      // gives its names.
      if (link.starts_with("lists/")) expected.insert(link.substr(6));
    }
    if (c.file != nullptr && c.after != "") expected.insert(std::string(c.file).substr(6));
    EXPECT_EQ(in_lists, expected) << c.what;
    EXPECT_EQ(temp_.names(), (std::set<std::string>{"in", "lists", "mail.lst"})) << c.what;
    // The next case makes links of the same names, and create_symlink throws when a name is
    // already taken. Removing a link leaves the file it leads to alone.
    for (const auto& entry : fs::directory_iterator(dir_ / "lists")) fs::remove(entry.path());
    fs::remove(dir_ / "mail.lst");
  }
}

TEST_F(RollcallTest, NewFilesThatKilledRunsLeftAreRemovedAfter36Hours) {
  temp_.write("in", kNodelist);
  const auto now = fs::file_time_type::clock::now();
  // Ages of 37 and 35 hours lie on either side of the limit. The others are 100 hours old, so only
  // their names can spare them: no numbers after the tilde, a letter after the digits, or a
  // different beginning.
  const struct {
    const char* name;
    std::chrono::hours age;
    bool removed;
  } files[] = {
      {".rollcall~4711-123456789", std::chrono::hours(37), true},
      {".rollcall4711-123456790", std::chrono::hours(37), true},  // as earlier versions named them
      {".rollcall~4711-123456791", std::chrono::hours(35), false},
      {".rollcall~notes", std::chrono::hours(100), false},
      {".rollcall~4711-12x", std::chrono::hours(100), false},
      {"~pelm-4711-1", std::chrono::hours(100), false},
  };
  for (const auto& f : files) {
    temp_.write(f.name, "Half_Written  2:5020/1\r\n");
    // Set after the write, because writing a file gives it the present time again.
    fs::last_write_time(path(f.name), now - f.age);
  }
  // A directory of that name, and a link to a file elsewhere, are never removed.
  fs::create_directory(dir_ / ".rollcall~1-1");
  // The directory is made old enough as well, so it is its kind and not its age that keeps it.
  fs::last_write_time(dir_ / ".rollcall~1-1", now - std::chrono::hours(100));
  fs::create_symlink("in", dir_ / ".rollcall~1-2");
  // The removal is part of an ordinary run, which must still succeed and write its list in a
  // directory holding such names.
  ASSERT_EQ(run({path("in"), path("mail.lst")}), 0) << out_.errors();
  for (const auto& f : files) EXPECT_EQ(temp_.has(f.name), !f.removed) << f.name;
  EXPECT_TRUE(fs::is_directory(dir_ / ".rollcall~1-1"));
  EXPECT_TRUE(fs::is_symlink(dir_ / ".rollcall~1-2"));
  EXPECT_EQ(temp_.read("mail.lst"), kNodelistEntries);
}

TEST_F(RollcallTest, IoErrorsEndWithTheFatalReportAndLeaveTheOldList) {
  struct Case {
    const char* what;
    // A plain function pointer, so the functions in the table can capture nothing and get the fake
    // as their argument.
    void (*inject)(FakeFileSystem&);
    std::string list;
    std::string report;
  };
  // 5000 node lines come to about 64,000 bytes, so that the input takes more than one read and its
  // entries more than one small write.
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
         // The old list is read whole, then the first block of the input; the next read
         // fails.
         f.before_next(FsOp::read, [&f] {
           // A hook is armed only when the one around it fires, so each level passes over one
           // read. Two reads go to the old list and its end, the third fetches the first block of
           // the input, and the innermost hook makes the fourth fail.
           f.before_next(FsOp::read, [&f] {
             f.before_next(FsOp::read, [&f] {
               f.before_next(FsOp::read, [&f] { f.fail(FsOp::read, 1000, dos_error_code(ENXIO)); });
             });
           });
         });
       },
       big_list, "No such device or address"},
      {"full disk midway", [](FakeFileSystem& f) { f.short_writes(1000, 10); }, big_list,
       "No space left on device"},
      {"write refused", [](FakeFileSystem& f) { f.fail(FsOp::write, 1000, dos_error_code(EFBIG)); },
       kNodelist, "File too large"},
      // The output's close comes first and loses data; the input's is of no concern.
      {"close of the output",
       [](FakeFileSystem& f) { f.fail(FsOp::close, 2, dos_error_code(EIO)); }, kNodelist,
       "Input/output error"},
  };
  for (const Case& c : cases) {
    temp_.write("in", c.list);
    temp_.write("out", kOldEntries);
    // A fresh fake for each case: faults not used up by one run must not reach the next.
    FakeFileSystem files;
    c.inject(files);
    ConsoleCapture out;
    ConsoleCapture err;
    EXPECT_EQ(run_rollcall({path("in"), path("out")}, files, out.console(), err.console()), 2)
        << c.what;
    EXPECT_EQ(out.text(), kBanner) << c.what;
    // The fatal line gives the system's reason but no file name, unlike the lines for a file that
    // cannot be opened or created.
    EXPECT_EQ(out.errors(), "Fatal I/O error: " + c.report + "\n") << c.what;
    EXPECT_EQ(temp_.read("out"), kOldEntries) << c.what;
    // The new list begun before the fault must be gone too, not only the old one kept.
    EXPECT_EQ(temp_.names(), (std::set<std::string>{"in", "out"})) << c.what;
  }
}

TEST_F(RollcallTest, AByteZeroMakesTheInputNoList) {
  temp_.write("out", kOldEntries);
  // The length of 32 is needed because the text would otherwise end at its zero byte: 11
  // characters stand before it, then come the zero itself, "Byte" with its line end, and the 14
  // bytes of the last line.
  const std::string list = kNodelist + std::string(",2,S,L,Zero\0Byte\r\n,3,S,L,After\r\n", 32);
  temp_.write("in", list);
  EXPECT_EQ(run({path("in"), path("out")}), 1);
  EXPECT_EQ(out_.text(), kBanner);
  EXPECT_EQ(out_.errors(), path("in") + ":4: contains a 0 byte\n");
  EXPECT_EQ(temp_.read("out"), kOldEntries);
  EXPECT_EQ(temp_.names(), (std::set<std::string>{"in", "out"}));
}

TEST_F(RollcallTest, ChosenEntriesAreCountedInTheClosingLine) {
  // Six lines: zone, host, node 1, hub 7 and node 8 twice. --coordinators takes all 6; without it
  // the zone, host and hub lines fall away and 3 remain, or 2 with --unique, which drops the
  // second node 8.
  temp_.write("nodes",
              kNodelist + "Hub,7,S,L,Hub_Keeper\r\n,8,S,L,Eight\r\n,8,S,L,Eight_Again\r\n");
  temp_.write("points", kPointlist + "Point,7,S,L,Olga_Again\r\n");
  // Without options the line gives no counts. The word for duplicates comes only with --unique,
  // and a count of one takes the singular.
  const struct {
    std::vector<std::string> words;
    const char* list;
    std::string closing;  // after the name
  } cases[] = {
      {{}, "nodes", " converted."},
      {{"--coordinators"}, "nodes", " converted: 6 entries."},
      {{"--net=5020"}, "nodes", " converted: 3 entries."},
      {{"--unique"}, "nodes", " converted: 2 entries, 1 duplicate dropped."},
      {{"--unique", "--coordinators"}, "nodes", " converted: 5 entries, 1 duplicate dropped."},
      {{"--unique"}, "points", " converted: 1 entry, 1 duplicate dropped."},
      {{"--unique", "--zone=2"}, "nodes", " converted: 2 entries, 1 duplicate dropped."},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.words;
    args.push_back(path(c.list));
    args.push_back(path("out"));
    ConsoleCapture out;
    EXPECT_EQ(run_rollcall(args, files_, out.console(), err_.console()), 0) << c.closing;
    const std::string kind = std::string(c.list) == "nodes" ? "Nodelist " : "Pointlist ";
    EXPECT_EQ(out.text(), kBanner + kind + path(c.list) + c.closing + "\n");
  }
  // Nothing chosen: nothing written.
  temp_.write("out", kOldEntries);
  // A list whose entries are all left out by the options ends like one that has none: status 1 and
  // an untouched output.
  EXPECT_EQ(run({"--zone=3", path("nodes"), path("out")}), 1);
  EXPECT_EQ(out_.errors(), "No nodes or points found in " + path("nodes") + "\n");
  EXPECT_EQ(temp_.read("out"), kOldEntries);
}

TEST_F(RollcallTest, SeveralInputsMakeOneListWithAClosingLineEach) {
  temp_.write("nodes", kNodelist);
  temp_.write("points", kPointlist);
  temp_.write("boss", kBossLayout);
  // A list that names no zone, net or boss starts outside any: no context is carried over.
  temp_.write("loose", ",5,S,L,Loose\r\n");
  temp_.write("again", kNodelist + ",2,S,L,New_Node\r\n");
  const std::string olga = entry_of("Olga", "2:5020/1.7");
  // With --unique the addresses seen are remembered across inputs: "again" repeats 2:5020/1 and
  // adds 2:5020/2, so it counts 1 entry and 1 duplicate, and the second "nodes" has nothing new.
  // The count of each line still concerns its own input only.
  const struct {
    std::vector<std::string> words;  // before the output
    std::string entries;
    std::string closing;  // with NAME for the input's path
  } cases[] = {
      {{"nodes", "points", "boss"},
       kNodelistEntries + olga + kBossLayoutEntries,
       "Nodelist nodes converted.\nPointlist points converted.\nPointlist boss converted.\n"},
      {{"points", "nodes"},
       olga + kNodelistEntries,
       "Pointlist points converted.\nNodelist nodes converted.\n"},
      {{"nodes", "loose"},
       kNodelistEntries + entry_of("Loose", ":/5"),
       "Nodelist nodes converted.\nNodelist loose converted.\n"},
      // An address is dropped as a duplicate whichever input gave it first.
      {{"--unique", "nodes", "again", "nodes"},
       kNodelistEntries + entry_of("New_Node", "2:5020/2"),
       "Nodelist nodes converted: 1 entry, 0 duplicates dropped.\n"
       "Nodelist again converted: 1 entry, 1 duplicate dropped.\n"
       "Nodelist nodes converted: 0 entries, 1 duplicate dropped.\n"},
      // An input whose entries the words all leave out is fine when another gave some.
      {{"--net=5020", "nodes", "loose"},
       kNodelistEntries,
       "Nodelist nodes converted: 1 entry.\nNodelist loose converted: 0 entries.\n"},
  };
  for (const auto& c : cases) {
    temp_.write("out", kOldEntries);
    std::vector<std::string> args;
    std::string closing = c.closing;
    for (const std::string& word : c.words) {
      const bool option = word.starts_with("--");
      args.push_back(option ? word : path(word));
      if (option) continue;
      // The space in front makes an input given twice work: once the first "nodes" is replaced by
      // its path, a slash stands before that name, so the next search goes on to the later line.
      const std::size_t at = closing.find(" " + word + " converted");
      ASSERT_NE(at, std::string::npos) << word;
      // One is added to keep the space that was part of the search.
      closing.replace(at + 1, word.size(), path(word));
    }
    args.push_back(path("out"));
    ConsoleCapture out;
    EXPECT_EQ(run_rollcall(args, files_, out.console(), err_.console()), 0) << c.closing;
    EXPECT_EQ(out.text(), kBanner + closing);
    EXPECT_EQ(out.errors(), "") << c.closing;
    // Entries follow the order of the inputs on the command line; they are not sorted by address.
    EXPECT_EQ(temp_.read("out"), c.entries) << c.closing;
  }
  EXPECT_EQ(temp_.names(),
            (std::set<std::string>{"again", "boss", "loose", "nodes", "out", "points"}));
}

TEST_F(RollcallTest, AnyInputThatFailsLeavesTheOutputAsItWas) {
  temp_.write("nodes", kNodelist);
  temp_.write("empty", ";A nothing here\r\n");
  temp_.write("zero", kNodelist + std::string("\0", 1));
  temp_.write("out", kOldEntries);
  // An input without any entries fails the run even after a good one. With --zone=3 both inputs
  // have entries but none is chosen, and since no input gave one, each of them is named in a line
  // of its own.
  const struct {
    std::vector<std::string> inputs;
    std::string errors;  // with NAME for the path of an input
  } cases[] = {
      {{"nodes", "missing"}, "Error opening NAME: No such file or directory\n"},
      {{"nodes", "out"}, "Input and output are the same file\n"},
      {{"nodes", "empty"}, "No nodes or points found in NAME\n"},
      {{"nodes", "zero"}, "NAME:4: contains a 0 byte\n"},
      {{"zero", "nodes"}, "NAME:4: contains a 0 byte\n"},
      {{"--zone=3", "nodes", "nodes"},
       "No nodes or points found in NAME\nNo nodes or points found in NAME\n"},
      {{"nodes", "-", "-"}, "Standard input (-) can be read only once\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args;
    std::string named;  // the input the line names: the last file of the case
    for (const std::string& word : c.inputs) {
      // A single dash is enough here, unlike in the test above, so that "-" for standard input is
      // not turned into a path.
      const bool plain = !word.starts_with("-");
      args.push_back(plain ? path(word) : word);
      if (plain && word != "nodes") named = path(word);
    }
    // Reached when no other file is in the case, as with --zone=3, where the lines name "nodes"
    // itself.
    if (named.empty()) named = path("nodes");
    args.push_back(path("out"));
    std::string errors = c.errors;
    // Replaces the mark until none is left, since one case has it twice. The path put in must not
    // hold the word NAME, or the loop would not end.
    for (std::size_t at; (at = errors.find("NAME")) != std::string::npos;) {
      errors.replace(at, 4, named);
    }
    ConsoleCapture out;
    EXPECT_EQ(run_rollcall(args, files_, out.console(), err_.console()), 1) << c.errors;
    EXPECT_EQ(out.text(), kBanner) << c.errors;
    EXPECT_EQ(out.errors(), errors);
    // The faulty input comes first in one case and last in others; either way the entries of the
    // good one must not reach the output.
    EXPECT_EQ(temp_.read("out"), kOldEntries) << c.errors;
    EXPECT_EQ(temp_.names(), (std::set<std::string>{"empty", "nodes", "out", "zero"}));
  }
}

TEST_F(RollcallTest, TheNewestDayFileIsConvertedAndNamed) {
  temp_.write("NODELIST.360", ",1,S,L,Old_Week\r\n");
  temp_.write("NODELIST.003", kNodelist);
  const std::filesystem::file_time_type week = std::filesystem::file_time_type::clock::now();
  // Day 003 follows day 360 over the turn of the year, so the larger number is not the newer list.
  // The file times are set a week apart to match.
  std::filesystem::last_write_time(path("NODELIST.360"), week - std::chrono::hours(24 * 7));
  EXPECT_EQ(run({path("NODELIST"), path("out")}), 0);
  // The closing line names the day file that was found, not the NODELIST that was typed, so the
  // user can see which week was converted.
  EXPECT_EQ(out_.text(), kBanner + "Nodelist " + path("NODELIST.003") + " converted.\n");
  EXPECT_EQ(temp_.read("out"), kNodelistEntries);
}

TEST_F(RollcallTest, ColoursOfBannerUsageClosingAndErrorLines) {
  const std::string white = "\x1b[97m", cyan = "\x1b[96m", yellow = "\x1b[93m", red = "\x1b[91m",
                    normal = "\x1b[0m";
  // Colour is set and reset on each line by itself, with the line end outside, so no colour runs
  // on into the next line.
  const std::string banner =
      white + "Converter from node/point list to Pellmor's mail list, Version 1.0 for OS/2" +
      normal + "\n" + white + "Copyright (C) the Pellmor developers" + normal + "\n";
  {
    ConsoleCapture out(true);
    EXPECT_EQ(run_rollcall({}, files_, out.console(), err_.console()), 2);
    // The blank line is printed in the normal colour, whose code is also the reset, so that code
    // stands there twice with nothing between.
    EXPECT_EQ(out.text(), banner + cyan + "     USAGE: ROLLCALL [NodeList] [MailList]" + normal +
                              "\n" + normal + normal + "\n" + cyan +
                              "            [NodeList] - nodelist or pointlist" + normal + "\n" +
                              cyan +
                              "            [MailList] - file where addresses from node/point "
                              "list are stored" +
                              normal + "\n");
  }
  {
    temp_.write("in", kNodelist);
    ConsoleCapture out(true);
    EXPECT_EQ(run_rollcall({path("in"), path("out")}, files_, out.console(), err_.console()), 0);
    EXPECT_EQ(out.text(),
              banner + yellow + "Nodelist " + path("in") + " converted." + normal + "\n");
  }
  {
    ConsoleCapture out(true);
    EXPECT_EQ(run_rollcall({path("none"), path("out")}, files_, out.console(), err_.console()), 1);
    EXPECT_EQ(out.text(), banner);
    // The error line is red and goes to the error stream, while the banner alone stays in the
    // ordinary text.
    EXPECT_EQ(out.errors(), red + "Error opening " + path("none") + ": No such file or directory" +
                                normal + "\n");
  }
}

}  // namespace
}  // namespace pellmor
