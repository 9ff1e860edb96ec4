// Messages stored by another program: the tosser CrashMail II imports netmail packets,
// made by its own crashwrite, into a *.MSG area, and the area reads them back. Runs only
// where crashmail is installed (the Debian package crashmail).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/posix_file_system.h"
#include "ftn/clock.h"
#include "ftn/net_address.h"
#include "msgarea/msg_dir_area.h"
#include "testing/crashmail_node.h"
#include "testing/run_program.h"
#include "testing/stored_message.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::installed;
using test_support::read_file;
using test_support::run_program;

// Today's date as the area gives it (MM-DD-YY), in local time.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%y", &local);
  return text;
}

struct Netmail {
  std::string from_name, from_address, to_name, to_address, subject;
  std::vector<std::string> lines;  // the body as crashwrite is given it
  bool msgid = true;
};

TEST(CrashmailTossTest, MessagesTossedByCrashmailReadBack) {
  if (!installed("crashmail") || !installed("crashwrite")) {
    GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  }
  test_support::TempDir work;
  ASSERT_TRUE(test_support::make_crashmail_node(work));
  const std::string log = work.file("output.log");

  const std::string anna = "\x80\xAD\xAD\xA0";                          // code page 866
  const std::string hello = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!";  // likewise
  const std::string long_line =
      "A very long line that goes on and on well beyond seventy-nine characters to see "
      "what the tosser does with it.";
  const Netmail sent[] = {
      {"Ivan Petrov",
       "1:100/1.5",
       "Sergey Ivanov",
       "2:5020/1.7",
       "Hello there",
       {"First line", "Second line of the body"}},
      {anna, "2:5020/100", "Sysop", "2:5020/1", "Second", {"First line", "", long_line, hello}},
      {"Far Away", "3:633/267", "Sergey Ivanov", "2:5020/1.7", "Third", {"Only line"}, false},
  };
  const std::string day_before = today();
  int index = 0;
  for (const Netmail& mail : sent) {
    // Each packet in a directory of its own: crashwrite names packets by the clock.
    const std::string packets = work.file("packets" + std::to_string(++index));
    std::filesystem::create_directory(packets);
    std::string body;
    for (const std::string& line : mail.lines) body += line + "\n";
    const std::string text = work.file("body" + std::to_string(index) + ".txt");
    work.write("body" + std::to_string(index) + ".txt", body);
    std::vector<std::string> write = {
        "crashwrite",      "DIR",    packets,      "FROMNAME", mail.from_name,  "FROMADDR",
        mail.from_address, "TONAME", mail.to_name, "TOADDR",   mail.to_address, "SUBJECT",
        mail.subject,      "TEXT",   text};
    if (!mail.msgid) write.push_back("NOMSGID");
    ASSERT_EQ(run_program(write, log), 0) << read_file(log);
    ASSERT_EQ(run_program({"crashmail", "SETTINGS", work.file("crashmail.prefs"), "TOSSDIR",
                           packets, "NOSECURITY"},
                          log),
              0)
        << read_file(log);
  }
  const std::string day_after = today();
  EXPECT_TRUE(std::filesystem::is_empty(work.file("bad"))) << read_file(log);

  // Read the area. The zones are not in the header: with a default zone that none of the
  // addresses has, they can only have come from the INTL lines.
  PosixFileSystem fs;
  const SystemClock clock;
  auto area = MsgDirArea::create(fs, clock);
  area->set_area_path(work.file("netmail"));
  ASSERT_EQ(area->open_area(), 0);
  area->set_default_zone(9);
  ASSERT_EQ(area->count_messages(), 3) << read_file(log);

  std::map<std::string, int> seen;
  for (area->seek_number(1); area->seek_found(); area->seek_next()) {
    area->open_message();
    ASSERT_EQ(area->status(), 0);
    const std::string subject = area->get_subject().str();
    ++seen[subject];
    const Netmail* mail = nullptr;
    for (const Netmail& candidate : sent) {
      if (candidate.subject == subject) mail = &candidate;
    }
    ASSERT_NE(mail, nullptr) << "unexpected subject " << subject;
    EXPECT_EQ(area->get_from_name(), mail->from_name) << subject;
    EXPECT_EQ(area->get_to_name(), mail->to_name) << subject;
    EXPECT_EQ(address_text(area->get_orig_address()), mail->from_address) << subject;
    EXPECT_EQ(address_text(area->get_dest_address()), mail->to_address) << subject;
    EXPECT_TRUE(area->parse_header_date()) << subject;
    const std::string date = area->get_date_text().str();
    EXPECT_TRUE(date == day_before || date == day_after) << subject << ": " << date;
    const std::string time = area->get_time_text().str();
    EXPECT_TRUE(time.size() == 5 && time[2] == ':' && time < "24:00") << subject << ": " << time;

    std::vector<std::string> lines;
    for (Text line = area->get_text_line(254); !area->at_end_of_text();
         line = area->get_text_line(254)) {
      lines.push_back(line.str());
    }
    EXPECT_EQ(lines, mail->lines) << subject;
  }
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace pellmor
