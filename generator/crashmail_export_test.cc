// Netmail that pelm wrote, sent on by a real tosser: CrashMail II scans the netmail
// directory and packs every message into a packet for its recipient. The packets are
// read back here byte by byte. Runs only where crashmail is installed (the Debian
// package crashmail).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/charset.h"
#include "ftn/net_address.h"
#include "testing/temp_dir.h"

namespace pellmor {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

bool installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program in `dir` (pelm reads pelm.cfg from there), its output appended to
// `log`; the exit status, or -1 when it could not run or did not exit.
int run_in(const std::string& dir, const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
        chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (child < 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Little-endian reading of a packet, refusing to run past its end.
class PacketReader {
 public:
  explicit PacketReader(std::string_view bytes) : bytes_(bytes) {}

  bool word(std::uint16_t& value) {
    if (bytes_.size() - at_ < 2) return false;
    value = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes_[at_]) |
                                       static_cast<unsigned char>(bytes_[at_ + 1]) << 8);
    at_ += 2;
    return true;
  }
  bool fixed(std::size_t length, std::string& value) {
    if (bytes_.size() - at_ < length) return false;
    value = bytes_.substr(at_, length);
    at_ += length;
    return true;
  }
  // A text ended by a byte 0, without that byte.
  bool text(std::string& value) {
    const std::size_t end = bytes_.find('\0', at_);
    if (end == std::string_view::npos) return false;
    value = bytes_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::uint16_t word_at(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

struct PackedMessage {
  std::uint16_t orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0;
  std::string date;  // the 20 bytes as stored
  std::string to_name, from_name, subject, text;
};

struct Packet {
  NetAddress orig, dest;
  bool type_2_plus = false;  // zones and points come from the header itself
  std::vector<PackedMessage> messages;
};

// A whole packet: the 58-byte header, packed messages of type 2, and the word 0 that
// ends the packet as its last bytes. Nothing when the bytes are not such a packet.
std::optional<Packet> read_packet(std::string_view bytes) {
  constexpr std::size_t kHeaderSize = 58;
  if (bytes.size() < kHeaderSize || word_at(bytes, 18) != 2) return std::nullopt;
  Packet packet;
  packet.orig.node = word_at(bytes, 0);
  packet.dest.node = word_at(bytes, 2);
  packet.orig.net = word_at(bytes, 20);
  packet.dest.net = word_at(bytes, 22);
  const std::uint16_t capability = word_at(bytes, 44);
  const std::uint16_t swapped_copy = word_at(bytes, 40);
  packet.type_2_plus =
      (capability & 1) != 0 &&
      swapped_copy == static_cast<std::uint16_t>(capability >> 8 | capability << 8);
  if (packet.type_2_plus) {
    packet.orig.zone = word_at(bytes, 46);
    packet.dest.zone = word_at(bytes, 48);
    packet.orig.point = word_at(bytes, 50);
    packet.dest.point = word_at(bytes, 52);
    if (packet.orig.point != 0 && packet.orig.net == 0xFFFF) packet.orig.net = word_at(bytes, 38);
  } else {
    packet.orig.zone = word_at(bytes, 34);
    packet.dest.zone = word_at(bytes, 36);
  }
  PacketReader reader(bytes.substr(kHeaderSize));
  for (;;) {
    std::uint16_t type = 0;
    if (!reader.word(type)) return std::nullopt;
    if (type == 0) break;
    if (type != 2) return std::nullopt;
    PackedMessage message;
    std::uint16_t attributes = 0, cost = 0;
    if (!reader.word(message.orig_node) || !reader.word(message.dest_node) ||
        !reader.word(message.orig_net) || !reader.word(message.dest_net) ||
        !reader.word(attributes) || !reader.word(cost) || !reader.fixed(20, message.date) ||
        !reader.text(message.to_name) || !reader.text(message.from_name) ||
        !reader.text(message.subject) || !reader.text(message.text)) {
      return std::nullopt;
    }
    packet.messages.push_back(std::move(message));
  }
  if (!reader.at_end()) return std::nullopt;
  return packet;
}

// The lines of a message text, each ended by a CR, with the control lines (first byte
// 0x01) apart from the body lines.
struct SplitText {
  std::vector<std::string> body, control;
};

SplitText split_text(std::string_view text) {
  SplitText split;
  while (!text.empty()) {
    const std::size_t end = text.find('\r');
    const std::string line(text.substr(0, end));
    (!line.empty() && line[0] == '\x01' ? split.control : split.body).push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return split;
}

// Where a BinkleyTerm outbound keeps unpacked netmail of normal flavour for `to`:
// the main zone (that of the first AKA) in outbound/, any other zone in outbound.zzz/
// (hex), a node as nnnnNNNN.out (net and node in hex), a point of it as
// nnnnNNNN.pnt/0000pppp.out.
std::string outbound_name(const NetAddress& to) {
  char part[32];
  std::string name = "outbound";
  if (to.zone != 2) {
    std::snprintf(part, sizeof part, ".%03x", to.zone);
    name += part;
  }
  std::snprintf(part, sizeof part, "/%04x%04x", to.net, to.node);
  name += part;
  if (to.point != 0) {
    std::snprintf(part, sizeof part, ".pnt/%08x", to.point);
    name += part;
  }
  return name + ".out";
}

std::string listed_name(std::string word) {
  std::replace(word.begin(), word.end(), '_', ' ');
  return word.substr(0, 35);
}

struct Recipient {
  std::string word;  // as the address list gives the name
  NetAddress address;
  std::string address_word;
};

const NetAddress kNode = {2, 5020, 1, 0};  // crashmail's AKA and pelm's FROMADDRESS

// Nodes and points in the sender's own net, in another net, and in other zones. The
// first becomes 1.msg, which crashmail keeps for itself and never exports.
const std::vector<Recipient> kRecipients = {
    {"First_In_The_Area", {2, 5020, 9, 0}, "2:5020/9"},
    {"Ivan_Petrov", {2, 5020, 7, 0}, "2:5020/7"},
    {"\x8F\xA5\xE2\xE0_\x88\xA2\xA0\xAD\xAE\xA2", {2, 5020, 7, 3}, "2:5020/7.3"},  // cp866
    {"Own_Point", {2, 5020, 1, 4}, "2:5020/1.4"},
    {"Sysop_With_A_Name_Longer_Than_Thirty_Five", {2, 463, 68, 0}, "2:463/68"},
    {"Far_Node", {1, 100, 200, 0}, "1:100/200"},
    {"Far_Point", {3, 633, 267, 5}, "3:633/267.5"},
};

// Code page 866 throughout: 0x8D (a capital letter) is also the soft CR of FTN texts.
const std::string kSubjectWord = "\x8D\xAE\xA2\xAE\xE1\xE2\xA8_\xE1\xA5\xE2\xA8";
const std::string kGreeting = "\x8F\xE0\xA8\xA2\xA5\xE2!";
const std::string kNews = "\x8D\xAE\xA2\xAE\xE1\xE2\xA8: the nodelist is out.";

std::vector<std::string> expected_body(const std::string& to_name) {
  return {"Hello " + to_name + ",",
          kGreeting,
          "",
          kNews,
          " ",
          "--- FTN Pellmor 1.0 for DOS",
          " * Origin: Example station (2:5020/1)"};
}

std::vector<std::string> expected_routing(const NetAddress& to) {
  std::vector<std::string> lines = {"\x01INTL " + address_text_3d(to).str() + " " +
                                    address_text_3d(kNode).str()};
  if (to.point != 0) lines.push_back("\x01TOPT " + std::to_string(to.point));
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(CrashmailExportTest, EveryMessageLeavesInAPacketForItsRecipient) {
  if (!installed("crashmail")) {
    GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  }
  for (const bool kill_sent : {false, true}) {
    SCOPED_TRACE(kill_sent ? "with -KS" : "without -KS");
    TempDir work;
    ASSERT_FALSE(work.path().empty());
    for (const char* sub : {"inbound", "outbound", "temp", "netmail", "bad"}) {
      fs::create_directory(work.file(sub));
    }
    std::string settings = read_file(std::string(PELLMOR_SOURCE_DIR) +
                                     "/generator/testdata/crashmail_export.prefs.in");
    ASSERT_FALSE(settings.empty());
    for (std::size_t at; (at = settings.find("@WORK@")) != std::string::npos;) {
      settings.replace(at, 6, work.path());
    }
    work.write("crashmail.prefs", settings);
    const std::string log = work.file("output.log");
    const auto logs = [&] { return work.read("output.log") + work.read("crashmail.log"); };

    work.write("pelm.cfg", "NETMAILPATH " + work.file("netmail") +
                               "\r\nKILLSENT no\r\nFROMNAME Node_Keeper\r\n"
                               "FROMADDRESS 2:5020/1\r\nORIGIN \"Example station\"\r\n");
    work.write("tpl.txt", "Hello @Name,\r\n" + kGreeting + "\r\n\r\n" + kNews + "\r\n");
    std::string list;
    for (const Recipient& r : kRecipients) list += r.word + " " + r.address_word + "\r\n";
    work.write("addr.lst", list);
    std::vector<std::string> pelm = {std::string(PELLMOR_BINARY_DIR) + "/pelm", "tpl.txt",
                                     "addr.lst", kSubjectWord};
    if (kill_sent) pelm.push_back("-KS");
    ASSERT_EQ(run_in(work.path(), pelm, log), 0) << logs();

    // What pelm wrote, before the tosser touches it: message k is list line k.
    std::map<int, std::string> stored;
    for (std::size_t k = 1; k <= kRecipients.size(); ++k) {
      stored[k] = work.read("netmail/" + std::to_string(k) + ".msg");
      ASSERT_GT(stored[k].size(), 190u) << k;
    }

    ASSERT_EQ(
        run_in(work.path(), {"crashmail", "SETTINGS", work.file("crashmail.prefs"), "SCAN"}, log),
        0)
        << logs();

    // Every packet anywhere below the scratch directory, by its destination.
    std::map<std::string, std::vector<std::pair<std::string, Packet>>> packets;
    for (const auto& entry : fs::recursive_directory_iterator(work.path())) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() ||
          !std::set<std::string>{".out", ".cut", ".dut", ".hut", ".pkt"}.count(extension)) {
        continue;
      }
      const std::string name = fs::relative(entry.path(), work.path()).string();
      const std::optional<Packet> packet = read_packet(work.read(name));
      ASSERT_TRUE(packet.has_value()) << name << " is no packet";
      EXPECT_TRUE(packet->type_2_plus) << name;
      EXPECT_EQ(address_text(packet->orig).str(), address_text(kNode).str()) << name;
      packets[address_text(packet->dest).str()].emplace_back(name, *packet);
    }
    std::set<std::string> addresses;
    for (const Recipient& r : kRecipients) addresses.insert(address_text(r.address).str());
    for (const auto& [address, found] : packets) {
      EXPECT_TRUE(addresses.count(address)) << "a packet for " << address << "\n" << logs();
    }

    for (std::size_t k = 2; k <= kRecipients.size(); ++k) {
      const Recipient& r = kRecipients[k - 1];
      const std::string to_address = address_text(r.address).str();
      SCOPED_TRACE("message " + std::to_string(k) + " to " + to_address);
      const auto found = packets.find(to_address);
      ASSERT_TRUE(found != packets.end()) << "no packet\n" << logs();
      ASSERT_EQ(found->second.size(), 1u);
      const auto& [name, packet] = found->second.front();
      EXPECT_EQ(name, outbound_name(r.address));
      ASSERT_EQ(packet.messages.size(), 1u) << name;
      const PackedMessage& message = packet.messages.front();

      EXPECT_EQ(message.to_name, listed_name(r.word));
      EXPECT_EQ(message.from_name, "Node Keeper");
      EXPECT_EQ(message.subject, listed_name(kSubjectWord));
      EXPECT_EQ(message.date, stored[k].substr(144, 20));
      EXPECT_EQ(message.orig_net, kNode.net);
      EXPECT_EQ(message.orig_node, kNode.node);
      EXPECT_EQ(message.dest_net, r.address.net);
      EXPECT_EQ(message.dest_node, r.address.node);

      SplitText text = split_text(message.text);
      EXPECT_EQ(text.body, expected_body(listed_name(r.word)));
      // The tosser adds lines of its own (^AVia); the zone and point lines are pelm's.
      std::vector<std::string> routing;
      for (const std::string& line : text.control) {
        for (const char* kind : {"\x01INTL ", "\x01FMPT ", "\x01TOPT "}) {
          if (line.rfind(kind, 0) == 0) routing.push_back(line);
        }
      }
      std::sort(routing.begin(), routing.end());
      EXPECT_EQ(routing, expected_routing(r.address));

      // Exported once: deleted for Kill/Sent, otherwise kept and marked Sent.
      const std::string kept = "netmail/" + std::to_string(k) + ".msg";
      if (kill_sent) {
        EXPECT_FALSE(fs::exists(work.file(kept)));
      } else {
        const std::string after = work.read(kept);
        ASSERT_GT(after.size(), 190u);
        EXPECT_NE(after[186] & 0x08, 0);
      }
    }
    // 1.msg is crashmail's own; it neither sends nor changes it.
    EXPECT_EQ(work.read("netmail/1.msg"), stored[1]);
  }
}

// --- The round trip of a modern node's netmail ------------------------------------------

// The template, the list, the sender's name, the origin and the subject are written in
// UTF-8; the messages are stored in code page 866 with MSGID, TZUTC and CHRS lines.
struct Utf8Recipient {
  std::string word;  // as the list gives the name, in UTF-8
  NetAddress address;
  std::string address_word;
};

// Every address is one that crashmail_import.prefs imports.
const std::vector<Utf8Recipient> kUtf8Recipients = {
    {"Иван_Петров", {2, 5020, 7, 0}, "2:5020/7"},
    {"Пётр_Сидоров", {2, 5020, 7, 3}, "2:5020/7.3"},
    // 43 letters, 86 bytes in UTF-8: the message keeps its first 35 letters.
    {"Очень_Длинное_Имя_Сисопа_Которое_Не_Влезает", {2, 463, 68, 0}, "2:463/68"},
    {"Далёкий_Узел", {1, 100, 200, 0}, "1:100/200"},
};
const std::vector<std::string> kUtf8Template = {"Привет, @Name!", "",
                                                "Новости: вышел новый нодлист. Ёлки-палки!"};
const std::string kUtf8Subject = "Новости_узла";
const std::string kUtf8Origin = "Станция \"Пример\", Москва";

// The first `letters` letters of a UTF-8 text with '_' for blanks, as a message names it.
std::string utf8_name(std::string word, std::size_t letters) {
  std::replace(word.begin(), word.end(), '_', ' ');
  std::size_t end = 0;
  for (std::size_t seen = 0; end < word.size() && seen < letters; ++seen) {
    do {
      ++end;
    } while (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80);
  }
  return word.substr(0, end);
}

std::string cp866_to_utf8(const std::string& text) {
  auto converter =
      CharsetConverter::open(*find_message_charset("CP866"), *find_message_charset("UTF-8"));
  std::size_t replaced = 0;
  return converter ? converter->convert(text, replaced) : std::string();
}

// The message text without the ^AVia lines that tossers add on the way.
std::string without_via(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    const std::size_t end = text.find('\r');
    const std::string_view line =
        text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    if (line.rfind("\x01Via", 0) != 0) kept += line;
    text.remove_prefix(line.size());
  }
  return kept;
}

// The messages that msgdump shows, keyed by the recipient's address: the header lines
// (From:, To:, Subject:) and the text lines, without their two-blank indent.
struct Shown {
  std::map<std::string, std::string> header;
  std::vector<std::string> control, body;
};

std::map<std::string, Shown> messages_shown(const std::string& listing) {
  std::map<std::string, Shown> shown;
  Shown current;
  std::string to_address;
  bool in_text = false;
  const auto finish = [&] {
    if (!to_address.empty()) shown[to_address] = current;
    current = Shown();
    to_address.clear();
    in_text = false;
  };
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(at, end - at);
    at = end + 1;
    if (line.rfind("Message ", 0) == 0) {
      finish();
    } else if (!in_text && line.empty()) {
      in_text = true;
    } else if (!in_text) {
      const std::size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      current.header[line.substr(0, colon)] = line.substr(colon + 2);
      if (line.rfind("To: ", 0) == 0) to_address = line.substr(line.rfind(' ') + 1);
    } else if (line.size() >= 2) {
      const std::string text = line.substr(2);
      (text.rfind("^A", 0) == 0 ? current.control : current.body).push_back(text);
    }
  }
  finish();
  return shown;
}

std::string with_work(std::string settings, const std::string& work) {
  for (std::size_t at; (at = settings.find("@WORK@")) != std::string::npos;) {
    settings.replace(at, 6, work);
  }
  return settings;
}

TEST(CrashmailExportTest, ModernNetmailFromUtf8TemplatesRoundTripsThroughTheTosser) {
  if (!installed("crashmail")) {
    GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
  }
  TempDir work;
  ASSERT_FALSE(work.path().empty());
  for (const char* sub : {"inbound", "outbound", "temp", "netmail", "bad", "toss", "received",
                          "import-outbound", "import-bad"}) {
    fs::create_directory(work.file(sub));
  }
  const std::string testdata = std::string(PELLMOR_SOURCE_DIR) + "/generator/testdata/";
  work.write("crashmail.prefs",
             with_work(read_file(testdata + "crashmail_export.prefs.in"), work.path()));
  work.write("import.prefs",
             with_work(read_file(testdata + "crashmail_import.prefs.in"), work.path()));
  const std::string log = work.file("output.log");
  const auto logs = [&] {
    return work.read("output.log") + work.read("crashmail.log") + work.read("import.log");
  };

  work.write("pelm.cfg", "NETMAILPATH " + work.file("netmail") +
                             "\nKILLSENT no\nFROMNAME Узел_Хранитель\nFROMADDRESS 2:5020/1\n"
                             "ORIGIN \"" +
                             kUtf8Origin +
                             "\"\nMSGID yes\nSEQFILE msgid.seq\nTZUTC yes\n"
                             "CHARSET CP866\nTEMPLATE_CHARSET UTF-8\nHIGHWATER yes\n");
  std::string template_text;
  for (const std::string& line : kUtf8Template) template_text += line + "\n";
  work.write("tpl.txt", template_text);
  std::string list;
  for (const Utf8Recipient& r : kUtf8Recipients) list += r.word + " " + r.address_word + "\n";
  work.write("addr.lst", list);

  // Moscow time, without summer time: the offset is the same on every day of the year.
  const char* old_tz = std::getenv("TZ");
  const std::optional<std::string> saved_tz =
      old_tz ? std::optional<std::string>(old_tz) : std::nullopt;
  setenv("TZ", "MSK-3", 1);
  const int pelm_status =
      run_in(work.path(),
             {std::string(PELLMOR_BINARY_DIR) + "/pelm", "tpl.txt", "addr.lst", kUtf8Subject}, log);
  if (saved_tz) {
    setenv("TZ", saved_tz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  ASSERT_EQ(pelm_status, 0) << logs();

  // 1.msg is left to the tosser; message k + 1 is list line k.
  EXPECT_FALSE(fs::exists(work.file("netmail/1.msg")));
  std::map<std::string, std::string> stored_text;  // by the recipient's address
  std::set<std::string> msgids;
  for (std::size_t k = 1; k <= kUtf8Recipients.size(); ++k) {
    const Utf8Recipient& r = kUtf8Recipients[k - 1];
    SCOPED_TRACE(r.address_word);
    const std::string stored = work.read("netmail/" + std::to_string(k + 1) + ".msg");
    ASSERT_GT(stored.size(), 191u);
    const std::string text = stored.substr(190, stored.size() - 191);
    stored_text[r.address_word] = text;
    // The routing lines, then MSGID, TZUTC and CHRS, then the template.
    const SplitText split = split_text(text);
    std::vector<std::string> own;
    for (const std::string& line : split.control) {
      if (line.rfind("\x01INTL ", 0) != 0 && line.rfind("\x01TOPT ", 0) != 0) own.push_back(line);
    }
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[0].substr(0, 17), "\x01MSGID: 2:5020/1 ");
    EXPECT_EQ(own[0].size(), 25u);
    msgids.insert(own[0]);
    EXPECT_EQ(own[1], "\x01TZUTC: 0300");
    EXPECT_EQ(own[2],
              "\x01"
              "CHRS: CP866 2");
    const std::size_t chrs = text.find(
        "\x01"
        "CHRS");
    EXPECT_EQ(text.find_first_of("\x01", chrs + 1), std::string::npos)
        << "a control line after CHRS";
  }
  EXPECT_EQ(msgids.size(), kUtf8Recipients.size());

  ASSERT_EQ(
      run_in(work.path(), {"crashmail", "SETTINGS", work.file("crashmail.prefs"), "SCAN"}, log), 0)
      << logs();

  // Every message left in a packet of its own that carries its text unchanged.
  int tossed = 0;
  for (const Utf8Recipient& r : kUtf8Recipients) {
    SCOPED_TRACE(r.address_word);
    const std::string name = outbound_name(r.address);
    const std::optional<Packet> packet = read_packet(work.read(name));
    ASSERT_TRUE(packet.has_value()) << name << "\n" << logs();
    ASSERT_EQ(packet->messages.size(), 1u);
    EXPECT_EQ(without_via(packet->messages.front().text), stored_text[r.address_word]);
    char packet_name[32];
    std::snprintf(packet_name, sizeof packet_name, "toss/%08x.pkt", ++tossed);
    fs::copy_file(work.file(name), work.file(packet_name));
  }

  // Tossed into the recipients' *.MSG area and shown by msgdump as stored (whatever the
  // locale the test runs in), then in UTF-8 again.
  ASSERT_EQ(run_in(work.path(),
                   {"crashmail", "SETTINGS", work.file("import.prefs"), "TOSSDIR",
                    work.file("toss"), "NOSECURITY"},
                   log),
            0)
      << logs();
  const std::string listing_file = work.file("listing.txt");
  ASSERT_EQ(run_in(work.path(),
                   {std::string(PELLMOR_BINARY_DIR) + "/msgdump", "-a", "--raw", "-w", "254",
                    work.file("received")},
                   listing_file),
            0)
      << work.read("listing.txt") << logs();
  const std::map<std::string, Shown> shown =
      messages_shown(cp866_to_utf8(work.read("listing.txt")));
  ASSERT_EQ(shown.size(), kUtf8Recipients.size()) << work.read("listing.txt") << logs();
  for (const Utf8Recipient& r : kUtf8Recipients) {
    SCOPED_TRACE(r.address_word);
    const auto found = shown.find(r.address_word);
    ASSERT_TRUE(found != shown.end()) << work.read("listing.txt");
    const Shown& message = found->second;
    const std::string to_name = utf8_name(r.word, 35);
    EXPECT_EQ(message.header.at("From"), "Узел Хранитель 2:5020/1");
    EXPECT_EQ(message.header.at("To"), to_name + " " + r.address_word);
    EXPECT_EQ(message.header.at("Subject"), "Новости узла");
    std::vector<std::string> body = kUtf8Template;
    body[0] = "Привет, " + to_name + "!";
    body.insert(body.end(),
                {" ", "--- FTN Pellmor 1.0 for DOS", " * Origin: " + kUtf8Origin + " (2:5020/1)"});
    EXPECT_EQ(message.body, body);
    EXPECT_NE(std::find(message.control.begin(), message.control.end(), "^ACHRS: CP866 2"),
              message.control.end());
  }
}

}  // namespace
}  // namespace pellmor
