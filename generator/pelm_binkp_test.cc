// pelm's outbound, sent by a real mailer: the pelm program writes node A's outbound (every
// message routed via the hub B, or each destination's own packet), binkd at A polls B once
// over binkp on 127.0.0.1, and CrashMail II at B tosses what arrived into its netmail area,
// where every recipient's message is found once. A busy flag held at A is waited for, named,
// and its recipient kept for a later run that finishes the job. Runs only where binkd and
// crashmail are installed (the Debian packages binkd, crashmail).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/posix_file_system.h"
#include "ftn/clock.h"
#include "msgarea/msg_dir_area.h"
#include "testing/binkd_pair.h"
#include "testing/crashmail_node.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;
using test_support::BinkdPair;
using test_support::installed;
using test_support::read_file;
using test_support::run_program;

// The messages of a netmail area: recipient's name and address, once per message.
using Received = std::multimap<std::string, NetAddress>;

class PelmBinkpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("binkd") || !installed("crashmail")) {
      GTEST_SKIP() << "binkd or crashmail is not installed (apt-get install binkd crashmail)";
    }
    ASSERT_TRUE(test_support::make_crashmail_node(work_));
    pair_.emplace(work_);
    work_.write("mail.txt", "Hello, @Name!\r\nNews of the month.\r\n");
  }

  // pelm.cfg of node A, writing into A's outbound, with `more` lines.
  void configure(const std::string& more) {
    work_.write("pelm.cfg", "OUTBOUND " + pair_->outbound_a() +
                                "\nKILLSENT no\nFROMNAME Node_Keeper\nFROMADDRESS " +
                                BinkdPair::kNodeA + "\nORIGIN Example station\n" + more);
  }

  // Runs pelm with A's settings, these words and the subject; its standard error goes to
  // pelm-errors.log.
  int pelm(const std::vector<std::string>& words) {
    std::vector<std::string> args = {std::string(PELLMOR_BINARY_DIR) + "/pelm",
                                     "--config=" + work_.file("pelm.cfg")};
    args.insert(args.end(), words.begin(), words.end());
    args.push_back("Monthly_news");
    return run_program(args, work_.file("pelm.log"), work_.file("pelm-errors.log"));
  }
  std::string pelm_output() const {
    return read_file(work_.file("pelm.log")) + read_file(work_.file("pelm-errors.log"));
  }

  // The packets waiting in A's outbound, by name below it.
  std::set<std::string> packets_at_a() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(pair_->outbound_a())) {
      const std::string extension = e.path().extension().string();
      if (e.is_regular_file() && extension.size() == 4 && extension.ends_with("ut")) {
        names.insert(fs::relative(e.path(), pair_->outbound_a()).string());
      }
    }
    return names;
  }

  // A polls B once; the number of packets that arrived in B's inbound, which CrashMail II
  // at B then tosses.
  int session() {
    if (!pair_->start_server()) {
      ADD_FAILURE() << "binkd at B did not start\n" << pair_->logs();
      return -1;
    }
    EXPECT_EQ(pair_->poll(), 0) << pair_->logs();
    pair_->stop_server();
    int arrived = 0;
    for (const auto& entry : fs::directory_iterator(pair_->inbound_b())) {
      arrived += entry.path().extension() == ".pkt";
    }
    const std::string log = work_.file("crashmail-output.log");
    EXPECT_EQ(run_program({"crashmail", "SETTINGS", work_.file("crashmail.prefs"), "TOSSDIR",
                           pair_->inbound_b(), "NOSECURITY"},
                          log),
              0)
        << read_file(log);
    EXPECT_TRUE(fs::is_empty(work_.file("bad"))) << read_file(log);
    return arrived;
  }

  // What B's netmail area holds, every message from A's sysop.
  Received netmail_at_b() {
    PosixFileSystem posix;
    const SystemClock clock;
    auto area = MsgDirArea::create(posix, clock);
    area->set_area_path(work_.file("netmail"));
    Received received;
    if (area->open_area() != 0) return received;
    const NetAddress node_a{2, 5020, 1234, 0};
    for (area->seek_number(1); area->seek_found(); area->seek_next()) {
      area->open_message();
      const std::string name = area->get_to_name().str();
      EXPECT_EQ(area->get_from_name().str(), "Node Keeper") << name;
      EXPECT_EQ(area->get_subject().str(), "Monthly news") << name;
      EXPECT_EQ(area->get_orig_address(), node_a) << name;
      received.emplace(name, area->get_dest_address());
    }
    return received;
  }

  test_support::TempDir work_;
  std::optional<BinkdPair> pair_;
};

// Routed via the hub: nodes and points of B's and of other nets and zones all go in one
// packet for B, which imports them all (it routes no netmail onward).
TEST_F(PelmBinkpTest, MessagesRoutedViaTheHubArriveThereInOnePacket) {
  configure("ROUTEVIA 2:5020/1\nPKTPASSWORD SECRET\n");
  work_.write("list.txt",
              "Sysop 2:5020/1\r\nPoint_Seven 2:5020/1.7\r\nFar_Node 1:100/200\r\n"
              "Other_Net 2:5030/15\r\nTheir_Point 2:5020/99.3\r\n");
  ASSERT_EQ(pelm({work_.file("mail.txt"), work_.file("list.txt")}), 0) << pelm_output();
  ASSERT_EQ(packets_at_a(), (std::set<std::string>{"139c0001.out"})) << pelm_output();

  EXPECT_EQ(session(), 1);
  EXPECT_TRUE(packets_at_a().empty());
  EXPECT_EQ(netmail_at_b(), (Received{{"Sysop", {2, 5020, 1, 0}},
                                      {"Point Seven", {2, 5020, 1, 7}},
                                      {"Far Node", {1, 100, 200, 0}},
                                      {"Other Net", {2, 5030, 15, 0}},
                                      {"Their Point", {2, 5020, 99, 3}}}));
}

// Direct to B's two addresses, each its own packet, while the test holds the point's busy
// flag as binkd holds it in a session: pelm tries it until BSYWAIT has passed, names it,
// exits 1 and keeps its recipient in --rest; once the flag is gone, a run over the rest
// finishes the job, and B gets every message once.
TEST_F(PelmBinkpTest, DirectPacketsWaitForAHeldBusyFlagAndTheRestFinishesTheJob) {
  configure("BSYWAIT 2\n");
  work_.write("list.txt", "Sysop 2:5020/1\r\nPoint_Seven 2:5020/1.7\r\n");
  fs::create_directory(pair_->outbound_a() + "/139c0001.pnt");
  const std::string flag = pair_->outbound_a() + "/139c0001.pnt/00000007.bsy";
  work_.write(fs::relative(flag, work_.path()).string());

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(
      pelm({"--rest=" + work_.file("rest.txt"), work_.file("mail.txt"), work_.file("list.txt")}),
      1);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(read_file(work_.file("pelm-errors.log")), flag + ": busy; 2:5020/1.7 skipped\n");
  EXPECT_EQ(work_.read("rest.txt"), "Point_Seven 2:5020/1.7\n");
  EXPECT_EQ(packets_at_a(), (std::set<std::string>{"139c0001.out"}));
  EXPECT_TRUE(fs::exists(flag));  // not pelm's to remove

  fs::remove(flag);
  ASSERT_EQ(pelm({work_.file("mail.txt"), work_.file("rest.txt")}), 0) << pelm_output();
  EXPECT_EQ(packets_at_a(), (std::set<std::string>{"139c0001.out", "139c0001.pnt/00000007.out"}));

  EXPECT_EQ(session(), 2);
  EXPECT_TRUE(packets_at_a().empty());
  EXPECT_EQ(netmail_at_b(),
            (Received{{"Sysop", {2, 5020, 1, 0}}, {"Point Seven", {2, 5020, 1, 7}}}));
}

}  // namespace
}  // namespace pellmor
