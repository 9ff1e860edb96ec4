// A whole pelm run of three recipients in a file system held in memory, repeated with each
// single call of that run failing in turn: whatever fails, the run says so, and nothing
// half done or stored twice is left behind.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/fake_file_system.h"
#include "files/memory_file_system.h"
#include "ftn/clock.h"
#include "generator/config_search.h"
#include "generator/driver.h"
#include "generator/generation_run.h"
#include "testing/console_capture.h"

namespace pellmor {
namespace {

using test_support::ConsoleCapture;

const char* const kRecipients[] = {"One", "Two", "Three"};
const std::string kOrigin = " * Origin: Fault sweep (2:5020/1)\r";
// What stands in the netmail directory before the run: it must stay as it is.
const std::map<std::string, std::string> kBefore = {
    {"netmail/2.msg", std::string(190, 'o') + "old message" + '\0'},
    {"netmail/LastRead", "\x01\x00"},
    {"netmail/notes.txt", "keep me"},
};

struct RunOutcome {
  int status = -1;
  std::string out;
  std::string errors;
};

// One world: the memory file system with pelm.cfg, the template, the list and the netmail
// directory, and the fault layer over it.
class World {
 public:
  World() : fake_(memory_) {
    memory_.put_file("pelm.cfg",
                     "NETMAILPATH netmail\r\nKILLSENT no\r\nFROMNAME Sysop\r\n"
                     "FROMADDRESS 2:5020/1\r\nORIGIN \"Fault sweep\"\r\n");
    memory_.put_file("tpl.txt", "Hello @Name,\r\nthe node moves.\r\n");
    memory_.put_file("list.txt", "One 2:5020/3\r\nTwo 2:5020/4\r\nThree 2:5020/5.6\r\n");
    for (const auto& [name, bytes] : kBefore) memory_.put_file(name, bytes);
  }

  FakeFileSystem& fake() { return fake_; }
  MemoryFileSystem& memory() { return memory_; }

  RunOutcome run() {
    ConsoleCapture console(false);
    FixedClock clock(LocalTime{2024, 3, 7, 14, 5, 8});
    const Environment no_variables = [](std::string_view) { return std::string(); };
    const GenerateStep generate = [&](const Settings& settings) {
      return generate_messages(settings, fake_, clock, console.console());
    };
    RunOutcome outcome;
    outcome.status = run_pelm({"tpl.txt", "list.txt", "Moving"}, console.console(),
                              config_file_opener(fake_, no_variables), generate);
    outcome.out = console.text();
    outcome.errors = console.errors();
    return outcome;
  }

  // Fails call number `n` (from 1) of `op` only, in the way `arm` tells.
  void fail_call(FsOp op, int n, std::function<void(FakeFileSystem&)> arm) {
    count_ = 0;
    counter_ = [this, op, n, arm] {
      if (++count_ == n) {
        arm(fake_);
      } else {
        fake_.before_next(op, counter_);
      }
    };
    fake_.before_next(op, counter_);
  }

 private:
  MemoryFileSystem memory_;
  FakeFileSystem fake_;
  int count_ = 0;
  std::function<void()> counter_;
};

// Checks what a run left: every file that was there is unchanged, nothing but numbered
// messages was added, each message is whole and goes to one recipient, the recipients in
// list order from the first, none twice. Returns how many were stored.
std::size_t check_left(World& world, const std::string& what) {
  for (const auto& [name, bytes] : kBefore) {
    EXPECT_EQ(world.memory().file_bytes(name), bytes) << what << ": " << name;
  }
  std::vector<std::string> stored;  // recipients in the order of their numbers
  std::map<int, std::string> by_number;
  for (const std::string& name : world.memory().names("netmail")) {
    if (kBefore.count("netmail/" + name) != 0) continue;
    const std::size_t dot = name.find(".msg");
    const bool numbered = dot != std::string::npos && dot + 4 == name.size() && dot > 0 &&
                          name.find_first_not_of("0123456789") == dot;
    if (!numbered) {
      ADD_FAILURE() << what << ": left behind: " << name;
      continue;
    }
    const std::string bytes = *world.memory().file_bytes("netmail/" + name);
    const bool whole = bytes.size() > 190 && bytes.back() == '\0' &&
                       bytes.find(kOrigin + '\0') == bytes.size() - kOrigin.size() - 1;
    EXPECT_TRUE(whole) << what << ": " << name << " is not whole";
    by_number[std::stoi(name)] = bytes.substr(36, bytes.find('\0', 36) - 36);
  }
  for (const auto& [number, to] : by_number) stored.push_back(to);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_LT(i, std::size(kRecipients)) << what;
    if (i < std::size(kRecipients)) {
      EXPECT_EQ(stored[i], kRecipients[i]) << what;
    }
  }
  return stored.size();
}

// The outcome must say what happened: success with every message and no error line, or a
// failure with exit 1 and an error line that names what failed.
void check_told(const RunOutcome& run, std::size_t stored, const std::string& what) {
  if (run.status == 0) {
    EXPECT_EQ(run.errors, "") << what;
    EXPECT_EQ(stored, std::size(kRecipients)) << what << ": success without every message";
    return;
  }
  EXPECT_EQ(run.status, 1) << what;
  std::string errors = run.errors;
  // A run that stopped after it had stored messages ends by saying where to go on from.
  if (stored > 0) {
    const std::string stop = "Stopped after " + std::to_string(stored) + " of " +
                             std::to_string(std::size(kRecipients)) +
                             " recipients; the next is line " + std::to_string(stored + 1) +
                             " of list.txt\n";
    ASSERT_TRUE(errors.ends_with(stop)) << what << ": " << errors;
    errors.resize(errors.size() - stop.size());
  }
  ASSERT_FALSE(errors.empty()) << what << ": a failure without an error line";
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << what << ": " << errors;
  EXPECT_EQ(errors.rfind("Error ", 0), 0u) << what << ": " << errors;
  // Messages are stored only for recipients whose progress line was written.
  std::size_t progress = 0;
  for (std::size_t at = run.out.find("Generate message"); at != std::string::npos;
       at = run.out.find("Generate message", at + 1)) {
    ++progress;
  }
  EXPECT_LE(stored, progress) << what;
}

TEST(FaultSweepTest, EveryCallOfARunFailingInTurn) {
  World clean;
  const RunOutcome baseline = clean.run();
  ASSERT_EQ(baseline.status, 0) << baseline.errors;
  ASSERT_EQ(check_left(clean, "no fault"), 3u);

  std::map<FsOp, int> calls;
  for (std::size_t i = 0; i < fs_op_count; ++i) {
    const auto op = static_cast<FsOp>(i);
    if (clean.fake().calls(op) > 0) calls[op] = clean.fake().calls(op);
  }
  // The run uses the file system for all of these; a sweep that missed one would prove
  // nothing about it.
  for (const FsOp op : {FsOp::open, FsOp::read, FsOp::write, FsOp::close, FsOp::stat,
                        FsOp::list_dir, FsOp::rename, FsOp::make_unique}) {
    EXPECT_GT(calls[op], 0) << fs_op_name(op);
  }

  int runs = 0;
  for (const auto& [op, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      std::vector<std::pair<std::string, std::function<void(FakeFileSystem&)>>> faults = {
          {"fails", [op = op](FakeFileSystem& fs) { fs.fail(op, 1, 1000 + EIO); }}};
      if (op == FsOp::write) {
        faults.emplace_back("writes short", [](FakeFileSystem& fs) { fs.short_writes(1, 1); });
      }
      for (const auto& [how, arm] : faults) {
        const std::string what =
            std::string(fs_op_name(op)) + " call " + std::to_string(n) + " " + how;
        World world;
        world.fail_call(op, n, arm);
        const RunOutcome run = world.run();
        check_told(run, check_left(world, what), what);
        // Every byte the run reads or writes is needed: losing one can never pass as
        // success. (A failed close of a file that was only read, a failed listing or a
        // lost change report costs nothing, and the run goes on.)
        if (op == FsOp::read || op == FsOp::write || op == FsOp::seek || op == FsOp::rename ||
            op == FsOp::make_unique) {
          EXPECT_EQ(run.status, 1) << what;
        }
        EXPECT_EQ(world.memory().open_handles(), 0u) << what;
        ++runs;
      }
    }
  }
  EXPECT_GT(runs, 20);
}

TEST(FaultSweepTest, AccessDeniedIsRetriedUpTo150Times) {
  for (const int refusals : {149, 150}) {
    World world;
    world.fake().fail(FsOp::write, refusals, 5);
    const RunOutcome run = world.run();
    const std::size_t stored = check_left(world, std::to_string(refusals));
    if (refusals == 149) {
      EXPECT_EQ(run.status, 0) << run.errors;
      EXPECT_EQ(stored, 3u);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(stored, 0u);
      EXPECT_EQ(run.errors, "Error writing message: netmail/: Permission denied\n");
    }
  }
}

}  // namespace
}  // namespace pellmor
