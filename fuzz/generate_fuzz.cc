// Fuzz target: an address list and a template (the input's two parts, split at a line
// "=====") read by pelm's generation run, which writes its messages into the file system
// in memory. Besides the sanitizers' findings it checks what pelm promises: a list or a
// template it refuses stores nothing, a finished run stores one whole message for every
// recipient, and no temporary file or open file is left. Every stored message goes to the
// name and address its list line names, read here on their own terms, and holds every
// template line whole and in order, right before the closing lines.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/memory_file_system.h"
#include "ftn/clock.h"
#include "ftn/console.h"
#include "ftn/text_file.h"
#include "fuzz/fuzz_check.h"
#include "generator/generation_run.h"
#include "generator/input_problems.h"
#include "generator/recipient_list.h"
#include "generator/result_codes.h"
#include "generator/settings.h"
#include "msgarea/msg_header.h"

using namespace pellmor;
using fuzz::check;

namespace {

// At most this many lines of the list are used: every recipient costs a message, and more
// of them show nothing a few do not.
constexpr std::size_t kMaxListLines = 8;

std::string_view first_lines(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t lines = 0; lines < count && end < text.size(); ++lines) {
    const std::size_t next = text.find_first_of("\r\n", end);
    if (next == std::string_view::npos) return text;
    end = next + 1;
  }
  return text.substr(0, end);
}

const NetAddress kSender{2, 5020, 1, 0};

// The lines of a text file: a line ends at CR LF, CR or LF, a byte 0x1A ends the file, and
// the last line needs no line end (an empty file is one empty line).
std::vector<std::string_view> text_lines(std::string_view text) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  do {
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  } while (pos < text.size());
  return lines;
}

// The words of a line, split at any of `separators`.
std::vector<std::string_view> words(std::string_view line, std::string_view separators) {
  std::vector<std::string_view> result;
  std::size_t pos = 0;
  while ((pos = line.find_first_not_of(separators, pos)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find_first_of(separators, pos), line.size());
    result.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return result;
}

// One part of an address: decimal digits, or "$" and one to eight hex digits; 0 to 65535.
std::optional<std::uint16_t> address_part(std::string_view text) {
  unsigned base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
    if (text.size() > 8) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// The address a list's word 2 names: zone:net/node.point, "zone:", "net/" and ".point" each
// left out as a whole, then perhaps "@domain". Left-out parts are the sender's, a left-out
// point 0. A zone needs the net and the node after it. Nothing when it names no address.
std::optional<NetAddress> named_address(std::string_view text) {
  text = text.substr(0, text.find('@'));
  NetAddress address{kSender.zone, kSender.net, 0, 0};
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    const auto zone = address_part(text.substr(0, colon));
    text.remove_prefix(colon + 1);
    if (!zone || text.find('/') == std::string_view::npos) return std::nullopt;
    address.zone = *zone;
  }
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto net = address_part(text.substr(0, slash));
    if (!net) return std::nullopt;
    address.net = *net;
    text.remove_prefix(slash + 1);
  }
  if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    const auto point = address_part(text.substr(dot + 1));
    if (!point) return std::nullopt;
    address.point = *point;
    text = text.substr(0, dot);
  }
  const auto node = address_part(text);
  if (!node) return std::nullopt;
  address.node = *node;
  return address;
}

std::uint16_t word_at(const std::string& bytes, std::size_t pos) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[pos]) |
                                    static_cast<unsigned char>(bytes[pos + 1]) << 8);
}

// The destination a stored message gives: net and node from the header, the zone from its
// INTL line and the point from its TOPT line (0 without one), as found in `control`, the
// text before the template's lines.
std::optional<NetAddress> stored_destination(const std::string& bytes, std::string_view control) {
  NetAddress address{0, word_at(bytes, MsgHeader::kDestNet), word_at(bytes, MsgHeader::kDestNode),
                     0};
  bool zone_seen = false;
  for (const std::string_view line : text_lines(control)) {
    if (line.starts_with("\x01INTL ")) {
      // "INTL zone:net/node zone:net/node" of the destination, then of the sender.
      const std::vector<std::string_view> parts = words(line.substr(6), " ");
      if (parts.size() != 2) return std::nullopt;
      const auto named = named_address(parts[0]);
      if (!named || named->net != address.net || named->node != address.node) return std::nullopt;
      address.zone = named->zone;
      zone_seen = true;
    } else if (line.starts_with("\x01TOPT ")) {
      const auto point = address_part(line.substr(6));
      if (!point) return std::nullopt;
      address.point = *point;
    }
  }
  if (!zone_seen) return std::nullopt;
  return address;
}

bool same_address(const NetAddress& a, const NetAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// What is wrong with message `bytes`, stored for list line `line` (its words split at
// `separators`), held against `lines`, the template's; nothing when it is right.
const char* message_fault(const std::string& bytes, std::string_view line,
                          std::string_view separators, const std::vector<std::string_view>& lines) {
  const std::vector<std::string_view> parts = words(line, separators);
  if (parts.empty()) return "a message for a line that names nobody";
  std::string name(parts[0].substr(0, 35));
  std::replace(name.begin(), name.end(), '_', ' ');
  const std::size_t to_end = bytes.find('\0', MsgHeader::kToUser);
  if (bytes.substr(MsgHeader::kToUser, to_end - MsgHeader::kToUser) != name) {
    return "a message to another name than its line's";
  }

  // The text: control lines, the template's lines with the name put in, the closing lines.
  std::string block;
  for (const std::string_view tpl_line : lines) {
    std::string put(tpl_line);
    if (const std::size_t at = put.find(kNameMacro); at != std::string::npos) {
      put.replace(at, kNameMacro.size(), name);
    }
    block += put;
    block += '\r';
  }
  const std::string closing =
      std::string(" \r") + std::string(kTearline) + "\r * Origin: Fuzzed station (2:5020/1)\r";
  const std::string_view text =
      std::string_view(bytes).substr(MsgHeader::kSize, bytes.size() - MsgHeader::kSize - 1);
  if (!text.ends_with(block + closing)) return "a template line not whole, or not in its place";
  const std::string_view control = text.substr(0, text.size() - block.size() - closing.size());
  if (!control.empty() && control.back() != '\r') return "a template line begun on a control line";

  // A line without word 2 names the sender's own node.
  NetAddress wanted{kSender.zone, kSender.net, kSender.node, 0};
  if (parts.size() > 1) {
    const auto named = named_address(parts[1]);
    if (!named) return "a message for a line that names no address";
    wanted = *named;
  }
  const auto stored = stored_destination(bytes, control);
  if (!stored || !same_address(*stored, wanted)) {
    return "a message to another address than its line's";
  }
  return nullptr;
}

// Words are split at blanks; a line with a tab may be read with the tab as a blank too.
void check_message(const std::string& bytes, std::string_view line,
                   const std::vector<std::string_view>& lines) {
  const char* fault = message_fault(bytes, line, " ", lines);
  if (fault != nullptr && line.find('\t') != std::string_view::npos &&
      message_fault(bytes, line, " \t", lines) == nullptr) {
    fault = nullptr;
  }
  check(fault == nullptr, fault);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::TwoParts parts =
      fuzz::split_input(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view list = first_lines(parts.first, kMaxListLines);
  MemoryFileSystem fs;
  check(fs.put_file("/work/list.txt", list) && fs.put_file("/work/tpl.txt", parts.second) &&
            fs.make_dirs("/netmail"),
        "the inputs not stored");

  Settings settings;
  settings.mail_file = "/work/tpl.txt";
  settings.addr_file = "/work/list.txt";
  settings.netmail_path = "/netmail/";
  settings.from_name = "Sysop";
  settings.from_address = kSender;
  settings.origin = "Fuzzed station";
  settings.subject = "Announcement";
  const FixedClock clock(LocalTime{2024, 3, 7, 14, 5, 9});
  Console console(fuzz::null_stream(), false);
  const StepResult result = generate_messages(settings, fs, clock, console);

  // What pelm's own list reader makes of the list, and whether the template has a 0.
  StringByteSource source{std::string(list)};
  RecipientList recipients;
  InputProblems problems;
  check(read_recipient_list(source, "list.txt", recipients, problems), "the list unreadable");
  // A template ends at a byte 0x1A, as every text file does.
  const std::string_view tpl = parts.second.substr(0, parts.second.find('\x1A'));
  const bool refused =
      !problems.empty() || recipients.empty() || tpl.find('\0') != std::string_view::npos;

  const auto names = fs.names("/netmail");
  if (refused) {
    check(result.code == generate_result::input_refused, "a refused input was not refused");
    check(names.empty(), "a refused input stored something");
  } else {
    check(result.code == kStepOk, "a valid run failed");
    check(names.size() == recipients.size(), "not one message for every recipient");
  }
  for (const std::string& name : names) {
    check(name.size() > 4 && name.substr(name.size() - 4) == ".msg", "a temporary file left");
    const auto bytes = fs.file_bytes("/netmail/" + name);
    check(bytes && bytes->size() > static_cast<std::size_t>(MsgHeader::kSize) &&
              bytes->back() == '\0' && bytes->find('\0', MsgHeader::kSize) == bytes->size() - 1,
          "a message not whole: its text must end at its only 0 byte");
  }
  // Message N was written for recipient N: the directory was empty.
  const std::vector<std::string_view> lines = text_lines(parts.second);
  for (std::size_t i = 0; i < names.size() && !refused; ++i) {
    const auto bytes = fs.file_bytes("/netmail/" + std::to_string(i + 1) + ".msg");
    check(bytes.has_value(), "messages not numbered from 1 in list order");
    check_message(*bytes, recipients.line(i), lines);
  }
  check(fs.open_handles() == 0, "a file left open");
  check(fs.file_bytes("/work/list.txt") == std::string(list), "the list changed");
  return 0;
}
