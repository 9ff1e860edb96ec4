#include "generator/message_template.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "files/fake_file_system.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

class MessageTemplateTest : public ::testing::Test {
 protected:
  // The lines one copy hands out, and the opens it took.
  std::vector<std::string> copy(MessageTemplate& mail) {
    std::vector<std::string> lines;
    files_.reset_counts();
    InputProblems problems;
    EXPECT_EQ(mail.copy([&](const Text& line) { lines.push_back(line.str()); }, problems),
              MessageTemplate::Outcome::ok);
    opens_ = files_.calls(FsOp::open);
    return lines;
  }
  // Writes the template with one and the same modification time, a minute back; the time
  // of the change of state is now all the same.
  void write_template(const std::string& bytes) {
    dir_.write("tpl.txt", bytes);
    fs::last_write_time(dir_.file("tpl.txt"), minute_ago_);
  }

  const fs::file_time_type minute_ago_ = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  TempDir dir_;
  FakeFileSystem files_;
  int opens_ = 0;
};

TEST_F(MessageTemplateTest, AnUnchangedFileIsNotReadAgainButEveryChangeIs) {
  // A clock two minutes ahead: the file's times lie well back.
  const FixedClock clock(local_time_at(std::time(nullptr) + 120));
  write_template("Hello @Name\r\nline two\r\n");
  MessageTemplate mail(files_, dir_.file("tpl.txt"), &clock);
  const std::vector<std::string> first = {"Hello @Name", "line two"};
  EXPECT_EQ(copy(mail), first);
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(copy(mail), first);
  EXPECT_EQ(opens_, 0);  // one stat told it had not changed
  EXPECT_EQ(files_.calls(FsOp::stat), 1);

  write_template("Howdy @Name\r\nline two\r\n");  // same size, same modification time
  EXPECT_EQ(copy(mail), (std::vector<std::string>{"Howdy @Name", "line two"}));
  EXPECT_EQ(opens_, 1);

  fs::rename(dir_.file("tpl.txt"), dir_.file("old.txt"));
  dir_.write("tpl.txt", "Replaced\r\n");
  EXPECT_EQ(copy(mail), std::vector<std::string>{"Replaced"});

  fs::remove(dir_.file("tpl.txt"));
  InputProblems problems;
  EXPECT_EQ(mail.copy([](const Text&) {}, problems), MessageTemplate::Outcome::cannot_open);
}

TEST_F(MessageTemplateTest, AFileChangedWithinTheLastSecondIsReadForEveryMessage) {
  // Two changes within one tick of the file system's clock can leave the same times: a
  // file changed that recently is never taken as unchanged.
  const FixedClock clock(local_time_at(std::time(nullptr)));
  dir_.write("tpl.txt", "Hello\r\n");
  MessageTemplate mail(files_, dir_.file("tpl.txt"), &clock);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy(mail), std::vector<std::string>{"Hello"});
    EXPECT_EQ(opens_, 1);
  }
  // Without a clock the file is read for every message, as it always was.
  write_template("Hello\r\n");
  MessageTemplate plain(files_, dir_.file("tpl.txt"));
  for (int i = 0; i < 2; ++i) {
    copy(plain);
    EXPECT_EQ(opens_, 1);
  }
}

}  // namespace
}  // namespace pellmor
