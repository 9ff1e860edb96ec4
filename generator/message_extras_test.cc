// Today's netmail through the generation run: what each key and word of pelm.cfg and the
// command line adds to the messages, and nothing without them.
#include "generator/message_extras.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/posix_file_system.h"
#include "ftn/utc_offset.h"
#include "generator/generation_run.h"
#include "testing/console_capture.h"
#include "testing/stored_message.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

using test_support::ConsoleCapture;
using test_support::field;
using test_support::le16;
using test_support::TempDir;

// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
 public:
  // A name that had no value is unset again, not left as an empty string. The closing tzset makes
  // the C library read the restored TZ; without it, later local time calls could keep this test's
  // zone.
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    tzset();
  }
  void set(const std::string& name, const std::string& value) {
    // Only the first set of a name saves its old value. If TZ goes from unset to UTC0 to MSK-3
    // through one object, the second call finds the name in saved_, so the destructor still unsets
    // it.
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
    tzset();
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

const std::string kTail =
    "Hello\r \r--- FTN Pellmor 1.0 for DOS\r * Origin: Example origin (1:100/1.5)\r";
// The sender 1:100/1.5 has a point, hence FMPT 5; the recipient 1:200/3 has none. INTL names the
// recipient first, both without points. The literal is split after \x01 because a hex escape takes
// the hex digits that follow it, and F is one.
const std::string kRouting =
    "\x01"
    "FMPT 5\r\x01INTL 1:200/3 1:100/1\r";

// Each test gets a fresh directory with a one-line template, a one-entry address list and an empty
// netmail directory, and settings that ask for none of the extras. A test changes what it studies,
// runs the generation and compares the stored files and the console output.
class MessageExtrasTest : public ::testing::Test {
 protected:
  MessageExtrasTest() {
    std::filesystem::create_directory(netmail());
    settings_.mail_file = dir_.file("mail.txt");
    settings_.addr_file = dir_.file("list.txt");
    settings_.netmail_path = netmail() + "/";
    settings_.from_name = settings_.whole_from_name = "Sender One";
    settings_.from_address = {1, 100, 1, 5};
    settings_.origin = settings_.whole_origin = "Example origin";
    settings_.subject = settings_.whole_subject = "Test";
    settings_.config_path = "pelm.cfg";
    dir_.write("mail.txt", "Hello\r\n");
    dir_.write("list.txt", "Recipient_Two 1:200/3\r\n");
    environment_.set("TZ", "UTC0");
    // The default sequence file lies under this directory, so a test with MSGID on and no file
    // named stays out of the user's own state.
    environment_.set("XDG_STATE_HOME", dir_.file("state"));
  }

  std::string netmail() const { return dir_.file("netmail"); }
  std::string message(int n) const { return dir_.read("netmail/" + std::to_string(n) + ".msg"); }
  std::set<std::string> names(const std::string& sub) const {
    std::set<std::string> found;
    if (!std::filesystem::exists(dir_.file(sub))) return found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.file(sub))) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }
  // The text of a message: the bytes after the header, without the final 0.
  std::string text_of(int n) const {
    const std::string bytes = message(n);
    // The header takes 190 bytes and the final 0 one more, so a file of 200 bytes gives the 9 at
    // offsets 190 to 198. Below 191 the subtraction would wrap round to a huge length.
    return bytes.size() < 191 ? std::string() : bytes.substr(190, bytes.size() - 191);
  }
  std::uint16_t run() { return generate_messages(settings_, posix_, clock_, out_.console()).code; }

  TempDir dir_;
  Environment environment_;
  Settings settings_;
  PosixFileSystem posix_;
  // The time stands still, so dates and first serials can be worked out in advance. The day
  // matters too: the western TZUTC case needs one before summer time begins.
  FixedClock clock_{LocalTime{2024, 3, 7, 14, 5, 8}};
  ConsoleCapture out_{false};
};

TEST_F(MessageExtrasTest, EachKeyAndWordAddsItsOwnPartAndNothingElse) {
  // `text` is the whole expected text, so a control line too many or out of order fails as surely
  // as a missing one. `number` is the message the run should write.
  const struct {
    const char* what;
    std::function<void(Settings&, Environment&, TempDir&)> set;
    std::string text;
    std::uint16_t attributes;
    int number;
  } cases[] = {
      {"nothing new: the message of old", [](Settings&, Environment&, TempDir&) {},
       kRouting + kTail, 0x0100, 1},
      {"MSGID: after the routing lines, serial from the sequence file",
       [](Settings& s, Environment&, TempDir& dir) {
         s.msgid = true;
         s.msgid_sequence = dir.file("msgid.seq");
         // The file holds the next serial to give out, so the message carries this very number.
         dir.write("msgid.seq", "6700abcd\n");
       },
       kRouting + "\x01MSGID: 1:100/1.5 6700abcd\r" + kTail, 0x0100, 1},
      {"TZUTC east of Greenwich",
       [](Settings& s, Environment& env, TempDir&) {
         s.tzutc = true;
         // A POSIX TZ gives the hours to add to local time to reach UTC, so MSK-3 lies three hours
         // east. TZUTC shows that as 0300, without a plus sign.
         env.set("TZ", "MSK-3");
       },
       kRouting + "\x01TZUTC: 0300\r" + kTail, 0x0100, 1},
      {"TZUTC west of it, by the rules in force on the day",
       [](Settings& s, Environment& env, TempDir&) {
         s.tzutc = true;
         // Summer time starts on the second Sunday of March, the 10th in 2024. The clock stands at
         // the 7th, so the offset is still -0500; a week later it would be -0400.
         env.set("TZ", "EST5EDT,M3.2.0,M11.1.0");
       },
       kRouting + "\x01TZUTC: -0500\r" + kTail, 0x0100, 1},
      {"TZUTC on it", [](Settings& s, Environment&, TempDir&) { s.tzutc = true; },
       kRouting + "\x01TZUTC: 0000\r" + kTail, 0x0100, 1},
      {"CHARSET alone names the charset and converts nothing",
       [](Settings& s, Environment&, TempDir&) { s.charset = "cp866"; },
       kRouting +
           "\x01"
           "CHRS: CP866 2\r" +
           kTail,
       0x0100, 1},
      {"CHARSET UTF-8", [](Settings& s, Environment&, TempDir&) { s.charset = "UTF-8"; },
       kRouting +
           "\x01"
           "CHRS: UTF-8 4\r" +
           kTail,
       0x0100, 1},
      {"-PV", [](Settings& s, Environment&, TempDir&) { s.private_mail = true; }, kRouting + kTail,
       0x0101, 1},
      {"-CR", [](Settings& s, Environment&, TempDir&) { s.crash = true; }, kRouting + kTail, 0x0102,
       1},
      {"-HO", [](Settings& s, Environment&, TempDir&) { s.hold = true; }, kRouting + kTail, 0x0300,
       1},
      {"HIGHWATER: number 1 is left to the tosser",
       [](Settings& s, Environment&, TempDir&) { s.high_water = true; }, kRouting + kTail, 0x0100,
       2},
      {"everything: routing lines, MSGID, TZUTC, CHRS, then the template",
       [](Settings& s, Environment& env, TempDir& dir) {
         s.msgid = true;
         s.msgid_sequence = dir.file("msgid.seq");
         dir.write("msgid.seq", "00000001\n");
         s.tzutc = true;
         env.set("TZ", "MSK-3");
         s.charset = "CP866";
         s.template_charset = "CP866";
         // The attribute word joins the flags: private 0x0001, crash 0x0002, kill sent 0x0080,
         // local 0x0100 and hold 0x0200 make 0x0383. MessageMaker::begin sets local on each
         // message, hence 0x0100 in the plain case.
         s.private_mail = s.crash = s.hold = s.kill_sent = true;
         s.high_water = true;
       },
       kRouting +
           "\x01MSGID: 1:100/1.5 00000001\r\x01TZUTC: 0300\r\x01"
           "CHRS: CP866 2\r" +
           kTail,
       0x0383, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Made inside the loop so that a TZ set by one case is back at UTC0 before the next; the case
    // with offset 0000 depends on it.
    Environment env;
    Settings settings = settings_;
    settings.netmail_path = dir.file("");
    c.set(settings, env, dir);
    ConsoleCapture out(false);
    ASSERT_EQ(generate_messages(settings, posix_, clock_, out.console()).code, 0) << out.errors();
    const std::string bytes = dir.read(std::to_string(c.number) + ".msg");
    ASSERT_GT(bytes.size(), 191u);
    EXPECT_EQ(bytes.substr(190, bytes.size() - 191), c.text);
    // The word lies at offset 186, low byte first: 0x0383 is stored as 83 03.
    EXPECT_EQ(bytes.substr(186, 2), le16(c.attributes));
    EXPECT_EQ(bytes.substr(0, 36), field("Sender One", 36));
    // The list says Recipient_Two: an underscore in a name stands for a space.
    EXPECT_EQ(bytes.substr(36, 36), field("Recipient Two", 36));
    EXPECT_EQ(out.text(), "Generate message to Recipient Two at address 1:200/3\n");
    EXPECT_EQ(out.errors(), "");
    // With high water, number 1 must stay free even in an empty directory. Cases that expect 1.msg
    // pass here because their second half is false.
    EXPECT_FALSE(dir.has("1.msg") && c.number != 1);
  }
}

// "Привет, " and "Новости" in UTF-8, and the same in code page 866.
const std::string kHelloUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, ";
const std::string kHelloCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2, ";
// Seven letters: 14 bytes in UTF-8, 7 in code page 866. The cut lengths below count on these
// sizes.
const std::string kNewsUtf8 = "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8";
const std::string kNewsCp866 = "\x8D\xAE\xA2\xAE\xE1\xE2\xA8";
const std::string kEuro = "\xE2\x82\xAC";  // no character of code page 866

// `text` `times` times over.
std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

TEST_F(MessageExtrasTest, Utf8TextsAreStoredInCp866AndCutByWholeLetters) {
  settings_.charset = "CP866";
  settings_.template_charset = "UTF-8";
  settings_.kill_sent = false;
  // 21 letters, 42 bytes in UTF-8: cut before the conversion, only 17 letters would stay.
  settings_.whole_from_name = repeated(kNewsUtf8, 3);
  settings_.whole_origin = kNewsUtf8 + " " + kEuro;
  settings_.whole_subject = repeated(kNewsUtf8, 11);  // 77 letters
  dir_.write("mail.txt",
             "\xEF\xBB\xBF" + kHelloUtf8 + "@Name!\n" + kNewsUtf8 + " " + kEuro + kEuro + "\n");
  // The first name has 42 letters, more than its field holds. Letters dropped by the cut are not
  // reported: the 1 counted for the list is the euro sign in the second name.
  dir_.write("list.txt", repeated(kNewsUtf8, 6) + " 1:200/3\n" + kNewsUtf8 + kEuro + " 1:200/4\n");
  ASSERT_EQ(run(), 0) << out_.errors();

  const std::string first = message(1);
  const std::string name35 = repeated(kNewsCp866, 5);  // 35 letters, one byte each
  EXPECT_EQ(first.substr(0, 36), field(repeated(kNewsCp866, 3), 36));
  EXPECT_EQ(first.substr(36, 36), field(name35, 36));
  // Of 77 letters 71 stay, one byte short of the field for the closing 0: ten whole words and one
  // letter.
  EXPECT_EQ(first.substr(72, 72), field(repeated(kNewsCp866, 11).substr(0, 71), 72));
  // "@Name" gives the name as the header has it, converted and cut, not the full name from the
  // list.
  EXPECT_EQ(text_of(1), kRouting +
                            "\x01"
                            "CHRS: CP866 2\r" +
                            kHelloCp866 + name35 + "!\r" + kNewsCp866 +
                            " ??\r \r--- FTN Pellmor 1.0 for DOS\r * Origin: " + kNewsCp866 +
                            " ? (1:100/1.5)\r");
  EXPECT_EQ(message(2).substr(36, 36), field(kNewsCp866 + "?", 36));
  // The template lost two letters, counted once for both messages.
  EXPECT_EQ(out_.text(),
            "Generate message to " + repeated(kNewsUtf8, 6) + " at address 1:200/3\n" +
                "Generate message to " + kNewsUtf8 + kEuro + " at address 1:200/4\n" +
                "pelm.cfg: 1 character not in CP866 written as \"?\"\n" +
                settings_.mail_file.str() + ": 2 characters not in CP866 written as \"?\"\n" +
                settings_.addr_file.str() + ": 1 character not in CP866 written as \"?\"\n");
  EXPECT_EQ(out_.errors(), "");
}

TEST_F(MessageExtrasTest, Utf8StaysAsItIsAndIsCutByWholeLetters) {
  settings_.charset = "UTF-8";
  settings_.template_charset = "utf8";
  // 18 letters of 2 bytes: the field keeps 17 of them (34 bytes), not half of the 18th.
  dir_.write("list.txt", repeated(kNewsUtf8, 2) + kNewsUtf8.substr(0, 8) + " 1:200/3\n");
  dir_.write("mail.txt", kHelloUtf8 + "@Name\n");
  ASSERT_EQ(run(), 0) << out_.errors();
  const std::string name34 = repeated(kNewsUtf8, 2) + kNewsUtf8.substr(0, 6);
  EXPECT_EQ(message(1).substr(36, 36), field(name34, 36));
  EXPECT_EQ(text_of(1), kRouting +
                            "\x01"
                            "CHRS: UTF-8 4\r" +
                            kHelloUtf8 + name34 +
                            "\r \r--- FTN Pellmor 1.0 for DOS\r * Origin: Example origin "
                            "(1:100/1.5)\r");
}

// Template lines longer than 255 bytes, before or after the conversion, are stored whole:
// never cut, and never in the middle of a letter.
TEST_F(MessageExtrasTest, LongTemplateLinesAreConvertedWhole) {
  // 43 words are 301 letters: 301 bytes in CP866 and 602 in UTF-8, so the line is over 255 bytes
  // on both sides of either conversion.
  const struct {
    const char* charset;
    const char* template_charset;
    std::string line, stored, chrs;
  } cases[] = {
      {"CP866", "UTF-8", repeated(kNewsUtf8, 43), repeated(kNewsCp866, 43), "CP866 2"},
      {"UTF-8", "CP866", repeated(kNewsCp866, 43), repeated(kNewsUtf8, 43), "UTF-8 4"},
  };
  for (const auto& c : cases) {
    settings_.charset = c.charset;
    settings_.template_charset = c.template_charset;
    dir_.write("mail.txt", c.line + "\r\n");
    std::filesystem::remove_all(netmail());
    std::filesystem::create_directory(netmail());
    ASSERT_EQ(run(), 0) << out_.errors();
    EXPECT_EQ(text_of(1), kRouting + "\x01" + "CHRS: " + c.chrs + "\r" + c.stored +
                              "\r \r--- FTN Pellmor 1.0 for DOS\r * Origin: Example origin "
                              "(1:100/1.5)\r")
        << c.charset;
  }
}

TEST_F(MessageExtrasTest, UnusableSettingsStopTheRunBeforeAnyMessage) {
  const struct {
    const char* what;
    std::function<void(Settings&)> set;
    std::uint16_t code;
    std::string errors;
  } cases[] = {
      {"an unknown CHARSET", [](Settings& s) { s.charset = "KOI9"; },
       generate_result::settings_refused, "Unknown charset in PELM.CFG: CHARSET KOI9\n"},
      {"a CHARSET that has no CHRS name", [](Settings& s) { s.charset = "EBCDIC-US"; },
       generate_result::settings_refused, "Unknown charset in PELM.CFG: CHARSET EBCDIC-US\n"},
      {"an unknown TEMPLATE_CHARSET",
       [](Settings& s) {
         s.charset = "CP866";
         s.template_charset = "UTF-9";
       },
       generate_result::settings_refused, "Unknown charset in PELM.CFG: TEMPLATE_CHARSET UTF-9\n"},
      {"TEMPLATE_CHARSET without CHARSET", [](Settings& s) { s.template_charset = "UTF-8"; },
       generate_result::settings_refused, "TEMPLATE_CHARSET needs CHARSET in PELM.CFG\n"},
      {"a sequence file in a directory that is not there",
       [this](Settings& s) {
         s.msgid = true;
         // A missing directory in a named path is not made, unlike the default place under
         // XDG_STATE_HOME.
         s.msgid_sequence = dir_.file("none/msgid.seq");
       },
       generate_result::msgid_failed,
       "Error opening " + dir_.file("none/msgid.seq") + ": No such file or directory\n"},
      {"a sequence file that holds no serial",
       [this](Settings& s) {
         s.msgid = true;
         // The template serves as a file that can be read but holds "Hello" instead of eight hex
         // digits.
         s.msgid_sequence = dir_.file("mail.txt");
       },
       generate_result::msgid_failed,
       "Error reading " + dir_.file("mail.txt") +
           ": not a MSGID sequence file (8 hex digits expected)\n"},
  };
  for (const auto& c : cases) {
    Settings settings = settings_;
    c.set(settings);
    ConsoleCapture out(false);
    EXPECT_EQ(generate_messages(settings, posix_, clock_, out.console()).code, c.code) << c.what;
    EXPECT_EQ(out.errors(), c.errors) << c.what;
    // No message announced and no file in the area: the refusal comes before any message is begun.
    EXPECT_EQ(out.text(), "") << c.what;
    EXPECT_EQ(names("netmail"), std::set<std::string>()) << c.what;
  }
}

TEST_F(MessageExtrasTest, MsgidSerialsStartAtTheTimeAndGoOnInTheNextRun) {
  settings_.msgid = true;  // the default place: XDG_STATE_HOME, made when missing
  dir_.write("list.txt", "One 1:200/3\nTwo 1:200/4\n");
  ASSERT_EQ(run(), 0) << out_.errors();
  // The clock has not moved, so a run that started from the time again would repeat the first two
  // serials. It has to go on from the file.
  ASSERT_EQ(run(), 0) << out_.errors();
  // With the clock at 14:05:08 UTC on 7 March 2024 this is 1709820308, or 65e9c994 in hex, so the
  // four messages carry 65e9c994 to 65e9c997.
  const auto start = static_cast<std::uint32_t>(*unix_time(clock_.now()));
  for (int n = 1; n <= 4; ++n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08x", start + n - 1);
    EXPECT_NE(text_of(n).find(std::string("\x01MSGID: 1:100/1.5 ") + serial + "\r"),
              std::string::npos)
        << n;
  }
  char next[16];
  // The file is left with the next free serial, not the last one used: 65e9c998 here.
  std::snprintf(next, sizeof next, "%08x\n", start + 4);
  EXPECT_EQ(dir_.read("state/pellmor/msgid.seq"), next);
}

TEST_F(MessageExtrasTest, DryRunShowsTheMessagesAndWritesNothing) {
  const struct {
    const char* what;
    // Files already in the directory. 7.MSG counts in spite of its capitals, and the gap after 1
    // is not filled, so numbering goes on at 8.
    std::vector<std::string> present;
    bool high_water;
    std::string shown;
  } cases[] = {
      {"after the messages there",
       {"1.msg", "7.MSG"},
       false,
       "Would write 8.msg to Recipient Two at 1:200/3\nWould write 9.msg to Third at 1:100/7\n"
       "Would write 2 messages, 8.msg to 9.msg\n"},
      {"an empty directory",
       {},
       false,
       "Would write 1.msg to Recipient Two at 1:200/3\nWould write 2.msg to Third at 1:100/7\n"
       "Would write 2 messages, 1.msg to 2.msg\n"},
      {"an empty directory with high water",
       {},
       true,
       "Would write 2.msg to Recipient Two at 1:200/3\nWould write 3.msg to Third at 1:100/7\n"
       "Would write 2 messages, 2.msg to 3.msg\n"},
  };
  // A node number alone takes its zone and net from the sender 1:100/1.5, so 7 becomes 1:100/7.
  dir_.write("list.txt", "Recipient_Two 1:200/3\nThird 7\n");
  for (const auto& c : cases) {
    TempDir area;
    for (const std::string& name : c.present) area.write(name, "theirs");
    Settings settings = settings_;
    settings.netmail_path = area.file("");
    settings.dry_run = true;
    settings.high_water = c.high_water;
    // No sequence file is named, so a serial taken by mistake would create the state directory
    // that the last check looks for.
    settings.msgid = true;
    settings.charset = "CP866";
    ConsoleCapture out(false);
    EXPECT_EQ(generate_messages(settings, posix_, clock_, out.console()).code, 0) << c.what;
    // The lines of the messages; the first message is shown whole before them.
    std::string shown;
    const std::string text = out.text();
    // Joins the lines that begin with "Would write", newlines included, which leaves the preview
    // of the first message out of the comparison.
    for (std::size_t at = text.find("Would write"); at != std::string::npos;
         at = text.find("Would write", at + 1)) {
      shown += text.substr(at, text.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(out.errors(), "") << c.what;
    EXPECT_EQ(area.names(), std::set<std::string>(c.present.begin(), c.present.end())) << c.what;
  }
  EXPECT_FALSE(dir_.has("state"));  // no serial was taken
}

TEST_F(MessageExtrasTest, DryRunFailsWhereTheRunWouldFailBeforeItsFirstMessage) {
  const struct {
    const char* what;
    std::function<void(Settings&)> set;
    std::uint16_t code;
  } cases[] = {
      {"no template", [this](Settings& s) { s.mail_file = dir_.file("none.txt"); },
       generate_result::cannot_open_mail_file},
      {"no netmail directory", [this](Settings& s) { s.netmail_path = dir_.file("none/"); },
       generate_result::cannot_open_area},
      {"a sequence file that holds no serial",
       [this](Settings& s) {
         s.msgid = true;
         s.msgid_sequence = dir_.file("mail.txt");
       },
       generate_result::msgid_failed},
  };
  for (const auto& c : cases) {
    Settings settings = settings_;
    settings.dry_run = true;
    c.set(settings);
    ConsoleCapture out(false);
    EXPECT_EQ(generate_messages(settings, posix_, clock_, out.console()).code, c.code) << c.what;
    // Not even the preview of the first message is shown when one of these checks fails.
    EXPECT_EQ(out.text(), "") << c.what;
  }
  EXPECT_EQ(names("netmail"), std::set<std::string>());
}

// Runs pelm in `dir` with its output in `log`; the child's process id.
pid_t start_pelm(const std::string& dir, const std::string& list, const std::string& log) {
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child leaves by _exit, since a normal exit would run handlers and flush buffers copied
    // from the parent. chdir lets pelm find the pelm.cfg and tpl.txt of its own run. Code 126
    // means the setup failed, 127 that pelm could not be started.
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(dir.c_str()) != 0) _exit(126);
    const std::string pelm = std::string(PELLMOR_BINARY_DIR) + "/pelm";
    execl(pelm.c_str(), pelm.c_str(), "tpl.txt", list.c_str(), nullptr);
    _exit(127);
  }
  return child;
}

// Two runs at the same time, each longer than one block of serials, share the sequence
// file: between them they never hand out a serial twice.
TEST_F(MessageExtrasTest, TwoPelmAtOnceNeverShareASerial) {
  constexpr int kEach = 1500;
  dir_.write("tpl.txt", "Hello\n");
  for (const char* run : {"a", "b"}) std::filesystem::create_directory(dir_.file(run));
  std::string list;
  for (int i = 0; i < kEach; ++i)
    list += "Node_" + std::to_string(i) + " 2:5020/" + std::to_string(i + 1) + "\n";
  dir_.write("list.txt", list);
  std::vector<pid_t> children;
  // Each run has its own template, pelm.cfg and netmail directory, so both number their messages
  // from 1. SEQFILE is the one file they both write.
  for (const char* run : {"a", "b"}) {
    dir_.write(std::string(run) + "/pelm.cfg",
               "NETMAILPATH netmail\nKILLSENT no\nFROMNAME Node_Keeper\nFROMADDRESS 2:5020/1\n"
               "ORIGIN Example\nMSGID yes\nSEQFILE " +
                   dir_.file("shared.seq") + "\n");
    std::filesystem::create_directory(dir_.file(std::string(run) + "/netmail"));
    std::filesystem::copy_file(dir_.file("tpl.txt"), dir_.file(std::string(run) + "/tpl.txt"));
    // Both children are started before either is waited for; otherwise the second would begin
    // after the first had ended and they would not compete for serials.
    children.push_back(
        start_pelm(dir_.file(run), dir_.file("list.txt"), dir_.file(std::string(run) + ".log")));
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << dir_.read("a.log") << dir_.read("b.log");
  }
  std::set<std::string> serials;
  for (const char* run : {"a", "b"}) {
    for (int n = 1; n <= kEach; ++n) {
      const std::string bytes =
          dir_.read(std::string(run) + "/netmail/" + std::to_string(n) + ".msg");
      const std::size_t at = bytes.find("\x01MSGID: 2:5020/1 ");
      ASSERT_NE(at, std::string::npos) << run << " " << n;
      // The marker is 17 characters long: the control byte, seven for "MSGID: " and nine for the
      // address with its space. The serial is the eight hex digits after it.
      serials.insert(bytes.substr(at + 17, 8));
    }
  }
  // A set keeps a repeated value once, so 3000 entries remain only if all the serials differ.
  EXPECT_EQ(serials.size(), 2u * kEach);
}

}  // namespace
}  // namespace pellmor
