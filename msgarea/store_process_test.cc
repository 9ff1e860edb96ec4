// The message store under real conditions, with the built pelm as a process: several
// writers at once on one netmail directory with another program storing and deleting files
// there meanwhile, and runs killed at random moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string lower_case(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return name;
}

// The number of a name "N.msg" in any letter case, without leading zeros; nothing for
// any other name.
std::optional<int> message_number(const std::string& name) {
  const std::string lower = lower_case(name);
  if (lower.size() < 5 || lower.substr(lower.size() - 4) != ".msg" || lower[0] == '0') {
    return std::nullopt;
  }
  const std::string digits = lower.substr(0, lower.size() - 4);
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6) {
    return std::nullopt;
  }
  return std::stoi(digits);
}

// A working directory for pelm: pelm.cfg naming netmail/, a template of a few lines.
class PelmSite {
 public:
  PelmSite() {
    use_netmail(root() / "netmail");
    write_template(0);
  }
  fs::path root() const { return dir_.path(); }
  fs::path netmail() const { return netmail_; }

  // Makes `dir` the netmail directory of pelm.cfg (and creates it).
  void use_netmail(const fs::path& dir) {
    netmail_ = dir;
    fs::create_directories(dir);
    write_file(root() / "pelm.cfg",
               "NETMAILPATH " + dir.string() +
                   "\r\nKILLSENT no\r\nFROMNAME Node_Keeper\r\nFROMADDRESS 2:5020/1\r\n"
                   "ORIGIN \"Example station\"\r\n");
  }
  // The template: a greeting with the name, then `filler` more bytes of text.
  void write_template(std::size_t filler) const {
    std::string text =
        "Hello @Name,\r\n\r\nThe hub schedule changes on the first of the month.\r\n";
    while (filler > 0) {
      const std::string line = std::string(std::min<std::size_t>(filler, 70), 'x') + "\r\n";
      text += line;
      filler -= std::min(filler, line.size());
    }
    write_file(root() / "tpl.txt", text);
  }

  // A list of `count` recipients named PREFIX_1, PREFIX_2, ...; returns its file name.
  std::string write_list(const std::string& prefix, int count) const {
    std::string lines;
    for (int i = 1; i <= count; ++i) {
      lines += prefix + "_" + std::to_string(i) + " 2:5020/" + std::to_string(i) + "\r\n";
    }
    const std::string name = prefix + ".lst";
    write_file(root() / name, lines);
    return name;
  }

  // Starts pelm on the template and `list`; standard output and error go to `output`.
  pid_t start(const std::string& list, const std::string& output) const {
    const std::string program = std::string(PELLMOR_BINARY_DIR) + "/pelm";
    const pid_t child = fork();
    if (child == 0) {
      const int fd = ::open((root() / output).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || chdir(root().c_str()) != 0) _exit(126);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      execl(program.c_str(), program.c_str(), "tpl.txt", list.c_str(), "Test", nullptr);
      _exit(127);
    }
    return child;
  }

  // The exit status of a child, or 128 + the signal that ended it.
  static int wait_for(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  TempDir dir_;
  fs::path netmail_;
};

// What is wrong with a stored message that should be to `recipient`; "" when it is whole:
// a 190-byte header naming the recipient, the text ending with its one byte 0.
std::string flaw_of(const std::string& bytes, const std::string& recipient) {
  if (bytes.size() < 191) return "shorter than a header and its end";
  const std::string to = bytes.substr(36, 36);
  if (to.substr(0, to.find('\0')) != recipient) return "recipient " + to.substr(0, to.find('\0'));
  if (bytes.find('\0', 190) != bytes.size() - 1) return "text not ended by its one byte 0";
  if (bytes.find("Hello " + recipient + ",\r") == std::string::npos) return "template missing";
  if (bytes.find(" * Origin: Example station (2:5020/1)\r") == std::string::npos) {
    return "origin line missing";
  }
  return "";
}

// Another program in the netmail directory: it stores files of its own at the first number
// no entry holds, in lower or upper case, so it keeps meeting pelm's writers at the numbers
// they are about to take, and deletes them again. It is careful as far as pelm's files go:
// right after linking its file into place it looks for pelm's lower-case name of the number
// and takes its own back when that is there.
class OtherProgram {
 public:
  explicit OtherProgram(fs::path dir) : dir_(std::move(dir)), random_(12345) {}
  ~OtherProgram() { stop(); }

  void start() {
    write_file(temp(), "another program's file");
    thread_ = std::thread([this] {
      while (!stopping_) step();
      ::unlink(temp().c_str());
    });
  }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int stored() const { return stored_; }

 private:
  fs::path temp() const { return dir_ / "other-program.tmp"; }

  bool exists(const std::string& name) const {
    struct stat st {};
    return ::lstat((dir_ / name).c_str(), &st) == 0;
  }
  bool any_case_exists(int number) const {
    const std::string base = std::to_string(number);
    for (const char* ext : {".msg", ".msG", ".mSg", ".mSG", ".Msg", ".MsG", ".MSg", ".MSG"}) {
      if (exists(base + ext)) return true;
    }
    return false;
  }

  void step() {
    while (any_case_exists(frontier_)) ++frontier_;
    const std::string number = std::to_string(frontier_);
    const std::string name = number + (random_() % 2 ? ".msg" : ".MSG");
    if (::link(temp().c_str(), (dir_ / name).c_str()) != 0) return;
    if (name != number + ".msg" && exists(number + ".msg")) {
      ::unlink((dir_ / name).c_str());
      return;
    }
    mine_.push_back(name);
    ++stored_;
    if (mine_.size() > 5) {
      ::unlink((dir_ / mine_.front()).c_str());
      mine_.pop_front();
    }
  }

  fs::path dir_;
  std::minstd_rand random_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::deque<std::string> mine_;
  int stored_ = 0;
  int frontier_ = 1;
};

TEST(StoreProcessTest, FourWritersAndAnotherProgramAllFinishWithEveryMessageUnderItsOwnNumber) {
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 500;
  PelmSite site;
  std::vector<std::string> lists;
  for (int w = 0; w < kWriters; ++w)
    lists.push_back(site.write_list("W" + std::to_string(w), kPerWriter));

  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(site.start(lists[w], "out" + std::to_string(w) + ".txt"));
  }
  OtherProgram other(site.netmail());
  other.start();
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(PelmSite::wait_for(writers[w]), 0)
        << read_file(site.root() / ("out" + std::to_string(w) + ".txt")).substr(0, 2000);
  }
  other.stop();
  EXPECT_GT(other.stored(), 0);

  std::map<int, std::string> number_held_by;  // every number in every letter case, once
  std::set<std::string> recipients;
  for (const auto& entry : fs::directory_iterator(site.netmail())) {
    const std::string name = entry.path().filename();
    const auto number = message_number(name);
    ASSERT_TRUE(number) << "not a message: " << name;
    const auto [held, fresh] = number_held_by.emplace(*number, name);
    EXPECT_TRUE(fresh) << "number " << *number << " held by " << held->second << " and " << name;
    const std::string bytes = read_file(entry.path());
    if (bytes == "another program's file") continue;
    const std::string to = bytes.size() >= 72 ? bytes.substr(36, bytes.find('\0', 36) - 36) : "";
    EXPECT_EQ(flaw_of(bytes, to), "") << name;
    EXPECT_EQ(name, std::to_string(*number) + ".msg");
    EXPECT_TRUE(recipients.insert(to).second) << to << " stored twice";
  }
  EXPECT_EQ(recipients.size(), static_cast<std::size_t>(kWriters * kPerWriter));
}

bool is_temporary_name(const std::string& name) {
  static const std::regex pattern("~pelm-[0-9]+-[0-9]+");
  return std::regex_match(name, pattern);
}

// Sets the time a file was last changed to `age` before now.
void make_older(const fs::path& path, std::chrono::seconds age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// What a run of pelm over a list PREFIX_1, PREFIX_2, ... left in `dir`, which held no message
// before: the numbers stored and the temporary files. Every message must be whole, named
// N.msg and to the recipient of list line N, numbered from 1 without gaps; anything else
// but temporary files is a failure.
struct Left {
  int messages = 0;
  std::vector<std::string> temporary;
};
Left look_into(const fs::path& dir, const std::string& prefix) {
  Left left;
  std::set<int> numbers;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (is_temporary_name(name)) {
      left.temporary.push_back(name);
      continue;
    }
    const auto number = message_number(name);
    if (!number || name != std::to_string(*number) + ".msg") {
      ADD_FAILURE() << "left behind: " << name;
      continue;
    }
    numbers.insert(*number);
    EXPECT_EQ(flaw_of(read_file(entry.path()), prefix + " " + std::to_string(*number)), "") << name;
  }
  if (!numbers.empty()) {
    EXPECT_EQ(*numbers.rbegin(), static_cast<int>(numbers.size())) << "numbers with gaps";
  }
  left.messages = static_cast<int>(numbers.size());
  return left;
}

TEST(StoreProcessTest, AKilledRunLeavesWholeMessagesAndTemporaryFilesThatALaterRunRemoves) {
  constexpr int kRecipients = 2000;
  constexpr int kKills = 30;
  PelmSite site;
  const std::string list = site.write_list("Sysop", kRecipients);

  // How long a whole run takes here, so that the kills fall anywhere in one.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(PelmSite::wait_for(site.start(list, "whole.txt")), 0);
  const auto whole_run = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(std::distance(fs::directory_iterator(site.netmail()), {}), kRecipients);

  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count());
  TempDir leftovers;  // temporary files that kills left, kept for the later run
  int cut_short = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    fs::remove_all(site.netmail());
    fs::create_directory(site.netmail());
    const pid_t child = site.start(list, "killed.txt");
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(child, SIGKILL);
    PelmSite::wait_for(child);

    SCOPED_TRACE("kill " + std::to_string(kill));
    const Left left = look_into(site.netmail(), "Sysop");
    EXPECT_LE(left.temporary.size(), 1u);
    if (left.messages < kRecipients) ++cut_short;
    for (const std::string& name : left.temporary) {
      fs::rename(site.netmail() / name, fs::path(leftovers.path()) / name);
    }
  }
  EXPECT_GT(cut_short, 0);

  // A later run in a directory with leftovers of killed runs, old and new, and other
  // programs' files: only its own old ones go.
  fs::remove_all(site.netmail());
  fs::create_directory(site.netmail());
  std::set<std::string> kept = {"~pelm-77-1", "~123456789", "other.tmp", "~pelm-77-2.bak"};
  for (const std::string& name : kept) write_file(site.netmail() / name, "x");
  std::set<std::string> removed = {"~pelm-77-3"};
  write_file(site.netmail() / "~pelm-77-3", "x");
  for (const auto& entry : fs::directory_iterator(leftovers.path())) {
    removed.insert(entry.path().filename());
    fs::rename(entry.path(), site.netmail() / entry.path().filename());
  }
  for (const auto& entry : fs::directory_iterator(site.netmail())) {
    if (entry.path().filename() != "~pelm-77-1") make_older(entry.path(), std::chrono::hours(48));
  }
  ASSERT_EQ(PelmSite::wait_for(site.start(site.write_list("Later", 3), "later.txt")), 0);
  std::set<std::string> expected = kept;
  expected.insert({"1.msg", "2.msg", "3.msg"});
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(site.netmail()))
    names.insert(entry.path().filename());
  EXPECT_EQ(names, expected);
}

// A small file system of its own for the netmail directory; only root may mount one.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where) : where_(where) {
    fs::create_directory(where);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    } else {
      why_not_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) +
                 "): run the tests as root for the full-disk test";
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string why_not_;
};

TEST(StoreProcessTest, AFullDiskStopsTheRunAtTheFailingMessageWithNothingPartialLeft) {
  PelmSite site;
  SmallDisk disk(site.root() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  site.use_netmail(site.root() / "disk" / "netmail");
  site.write_template(6000);  // beyond one window of the message file: written in two parts
  const std::string list = site.write_list("Sysop", 100);
  EXPECT_EQ(PelmSite::wait_for(site.start(list, "out.txt")), 1);
  const std::string out = read_file(site.root() / "out.txt");
  EXPECT_NE(out.find("Error writing message: " + site.netmail().string() +
                     "/: No space left on device\n"),
            std::string::npos)
      << out;
  const Left left = look_into(site.netmail(), "Sysop");
  EXPECT_GT(left.messages, 0);
  EXPECT_LT(left.messages, 100);
  EXPECT_TRUE(left.temporary.empty());
  // The failing message was the one after the last stored.
  EXPECT_NE(
      out.find("Generate message to Sysop " + std::to_string(left.messages + 1) + " at address"),
      std::string::npos);
  EXPECT_EQ(
      out.find("Generate message to Sysop " + std::to_string(left.messages + 2) + " at address"),
      std::string::npos);
}

TEST(StoreProcessTest, EntriesThatAreNoFilesAreSkippedAndNeverWrittenThrough) {
  PelmSite site;
  TempDir outside;
  write_file(site.netmail() / "1.msg", "another program's file");
  fs::create_directory(site.netmail() / "2.msg");
  ASSERT_EQ(::mkfifo((site.netmail() / "3.MSG").c_str(), 0666), 0);
  fs::create_symlink(site.netmail() / "nowhere", site.netmail() / "4.Msg");
  fs::create_symlink(outside.path(), site.netmail() / "5.msg");
  EXPECT_EQ(PelmSite::wait_for(site.start(site.write_list("Sysop", 3), "out.txt")), 0)
      << read_file(site.root() / "out.txt");
  for (int n : {6, 7, 8}) {
    EXPECT_EQ(flaw_of(read_file(site.netmail() / (std::to_string(n) + ".msg")),
                      "Sysop " + std::to_string(n - 5)),
              "");
  }
  EXPECT_EQ(read_file(site.netmail() / "1.msg"), "another program's file");
  EXPECT_TRUE(fs::is_directory(site.netmail() / "2.msg"));
  EXPECT_TRUE(fs::is_fifo(site.netmail() / "3.MSG"));
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(StoreProcessTest, TheDirectoryFillsToTheNumberLimitAndALongerListIsRefusedWhole) {
  PelmSite site;
  const std::string dir = site.netmail().string() + "/";
  // More recipients than numbers: refused before the first message.
  EXPECT_EQ(PelmSite::wait_for(site.start(site.write_list("Many", 32001), "many.txt")), 1);
  EXPECT_NE(read_file(site.root() / "many.txt")
                .find("Many.lst: 32,001 recipients, but only 32,000 free message numbers in " +
                      dir + "\n"),
            std::string::npos);
  EXPECT_EQ(look_into(site.netmail(), "Many").messages, 0);

  // Exactly as many: every number up to 32000 is used.
  EXPECT_EQ(PelmSite::wait_for(site.start(site.write_list("Sysop", 32000), "out.txt")), 0);
  Left left = look_into(site.netmail(), "Sysop");
  EXPECT_EQ(left.messages, 32000);
  EXPECT_TRUE(left.temporary.empty());
  EXPECT_TRUE(fs::exists(site.netmail() / "32000.msg"));

  EXPECT_EQ(PelmSite::wait_for(site.start(site.write_list("Later", 2), "later.txt")), 1);
  EXPECT_NE(read_file(site.root() / "later.txt")
                .find("Later.lst: 2 recipients, but only 0 free message numbers in " + dir + "\n"),
            std::string::npos);
  EXPECT_EQ(look_into(site.netmail(), "Sysop").messages, 32000);  // nothing added
}

}  // namespace
}  // namespace pellmor
