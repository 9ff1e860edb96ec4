// A pelm killed while it extends a packet in the outbound: the old packet stays whole, since
// the new one is written beside it and only renamed over it once it is complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/posix_file_system.h"
#include "packet/existing_packet.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::run_program;

// The size of the first temporary file in `dir`, or 0 when there is none.
std::uintmax_t temporary_size(const std::string& dir) {
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(dir, ignored)) {
    if (e.path().filename().string().starts_with("~pelm-")) return e.file_size(ignored);
  }
  return 0;
}

TEST(PacketKillTest, KillDuringAnAppendLeavesTheOldPacketWhole) {
  test_support::TempDir work;
  fs::create_directory(work.file("outbound"));
  work.write("mail.txt", std::string(2000, 'x') + "\r\n");
  const std::string config = work.file("pelm.cfg");
  work.write("pelm.cfg",
             "OUTBOUND " + work.file("outbound") +
                 "\nROUTEVIA 2:5020/9\nKILLSENT no\nFROMNAME Sender\nFROMADDRESS 2:5020/1\n"
                 "ORIGIN Test\n");
  work.write("small.txt", "One 2:5020/7\r\n");
  std::string big;
  for (int i = 1; i <= 20000; ++i)
    big += "Node_" + std::to_string(i) + " 2:5020/" + std::to_string(i % 30000 + 1) + "\r\n";
  work.write("big.txt", big);
  const std::string pelm = std::string(PELLMOR_BINARY_DIR) + "/pelm";
  const std::string log = work.file("output.log");
  ASSERT_EQ(
      run_program({pelm, "--config=" + config, work.file("mail.txt"), work.file("small.txt")}, log),
      0)
      << read_file(log);
  const std::string packet = work.file("outbound/139c0009.out");
  const std::string before = read_file(packet);
  ASSERT_FALSE(before.empty()) << read_file(log);

  std::vector<std::string> args = {pelm, "--config=" + config, work.file("mail.txt"),
                                   work.file("big.txt")};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Killed once the new packet has grown past the old one, well before its end.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (temporary_size(work.file("outbound")) < before.size() + 100000 &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "pelm ended before it was killed";

  // Either the old packet byte for byte, or (if the kill came after the rename) a whole one.
  const std::string after = read_file(packet);
  if (after != before) {
    PosixFileSystem posix;
    const ExistingPacket read = read_existing_packet(posix, packet);
    EXPECT_EQ(read.state, ExistingPacket::State::sound) << read.damage;
    EXPECT_EQ(read.messages, 20001u);
  }
}

}  // namespace
}  // namespace pellmor
