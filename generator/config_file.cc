#include "generator/config_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "ftn/net_address.h"
#include "ftn/text_utils.h"
#include "generator/address_list.h"
#include "generator/input_problems.h"
#include "generator/result_codes.h"
#include "packet/packet_header.h"

namespace pellmor {

namespace {

// The five required keys, sought and reported in this order, then the optional keys of
// today's netmail, which change nothing when they are absent.
enum Key {
  kNetmailPath,
  kKillSent,
  kFromName,
  kFromAddress,
  kOrigin,
  kRequiredCount,
  kMsgid = kRequiredCount,
  kSeqFile,
  kTzutc,
  kCharset,
  kTemplateCharset,
  kHighWater,
  kPackets,
  kOutbound,
  kPacketTo,
  kPacketPassword,
  kRouteVia,
  kBusyWait,
  kKeyCount
};
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "NETMAILPATH", "KILLSENT", "FROMNAME",    "FROMADDRESS",      "ORIGIN",    "MSGID",
    "SEQFILE",     "TZUTC",    "CHARSET",     "TEMPLATE_CHARSET", "HIGHWATER", "PACKETS",
    "OUTBOUND",    "PACKETTO", "PKTPASSWORD", "ROUTEVIA",         "BSYWAIT"};

// More digits than this are no waiting time anyone means.
constexpr std::size_t kMostWaitDigits = 9;

std::optional<std::int64_t> seconds_value(std::string_view text) {
  if (text.empty() || text.size() > kMostWaitDigits) return std::nullopt;
  std::int64_t seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds;
}

// A directory as the packet writers take it: ending with '/'.
std::string directory_value(const Text& value) {
  std::string dir = value.str();
  if (dir.back() != '/') dir += '/';
  return dir;
}

// A key and its value are separated by blanks or tabs, as people type them.
const DelimiterSet& separators() {
  static const DelimiterSet set(" \t");
  return set;
}

// The byte-order mark some editors put at the start of a UTF-8 file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The origin: the rest of the line after the key. A value in double quotes runs to the
// last quote of the line, so inner quotes and blanks stay and a note after it is ignored;
// with no closing quote it is everything after the opening one.
Text origin_text(const Text& line) {
  std::string_view rest = line.view();
  const std::size_t key_end = rest.find_first_of(" \t");
  if (key_end == std::string_view::npos) return Text();
  rest.remove_prefix(key_end);
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
  if (rest.empty() || rest.front() != '"') return Text(rest);  // the line is trimmed already
  rest.remove_prefix(1);
  return Text(rest.substr(0, rest.rfind('"')));
}

// True when `value` is a whole address zone:net/node[.point]; otherwise says
// "Bad KEY in PELM.CFG: "TEXT"" and is false.
bool whole_address_or_refused(std::string_view key, const Text& value,
                              const std::string& config_name, Console& console) {
  if (is_whole_address(value.view())) return true;
  console.write_error_line("Bad " + std::string(key) + " in " + config_name + ": " +
                           InputProblems::quoted(value.view()));
  return false;
}

}  // namespace

std::uint16_t read_config(Settings& settings, Console& console, ByteSource& source) {
  settings.from_address = NetAddress{};
  settings.subject = Text();
  settings.whole_subject = Text();

  // One pass keeps the first line of every key; the file is read no further once every key
  // is seen, just as if each key were sought from the top on its own. The optional keys are
  // sought to the end of the file, so a part that cannot be read is a failure even after
  // the five required keys: a key there would be lost.
  std::array<std::optional<Text>, kKeyCount> key_lines;
  std::size_t found = 0;
  TextReader reader(source);
  std::string raw;
  bool first_line = true;
  do {
    if (!reader.read_line(raw)) return config_result::read_failed;
    if (first_line && raw.starts_with(kByteOrderMark)) raw.erase(0, kByteOrderMark.size());
    first_line = false;
    const Text line = trim_blanks(Text(raw));
    const Text key = word_at(1, upper_text(line), separators());
    for (std::size_t i = 0; i < kKeyCount; ++i) {
      if (!key_lines[i] && key == kKeyNames[i]) {
        key_lines[i] = line;
        ++found;
      }
    }
  } while (found < kKeyCount && !reader.at_end());
  if (reader.failed()) return config_result::read_failed;

  const auto value_of = [&](std::size_t i) {
    return key_lines[i] ? word_at(2, *key_lines[i], separators()) : Text();
  };
  const std::string config_name = upper_text(Text(kConfigFileName)).str();
  // Packets delivered by pelm itself need no netmail directory; but one run writes into
  // one place only.
  const bool packets = !value_of(kPackets).empty();
  const bool outbound = !value_of(kOutbound).empty();
  if (packets && outbound) {
    console.write_error_line("PACKETS and OUTBOUND cannot both be set in " + config_name);
    return config_result::value_refused;
  }
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    const Text value = value_of(i);
    if (i >= kRequiredCount && !key_lines[i]) continue;  // an optional key left out
    if (i == kNetmailPath && !key_lines[i] && (packets || outbound)) continue;
    // A NETMAILPATH without a value would name the root directory; it counts as missing.
    if (!key_lines[i] || (i == kNetmailPath && value.empty() && !packets && !outbound)) {
      // An error line, in the colour in force as ever.
      console.write_error_line(std::string("Parameter ") + std::string(kKeyNames[i]) +
                                   " must be defined in " + upper_text(Text(kConfigFileName)).str(),
                               kNormalColour);
      return config_result::key_missing;
    }
    switch (i) {
      case kNetmailPath:
        if (!value.empty()) settings.netmail_path = with_backslash(value);
        break;
      case kKillSent:
        settings.kill_sent = is_yes(value);
        break;
      case kFromName:
        settings.whole_from_name = replace_char(value, '_', ' ');
        settings.from_name = settings.whole_from_name;
        break;
      case kFromAddress:
        // Every message names the sender: nothing can stand in for a part left out, and a
        // part that is no number would send the run as some other node. The packet modes'
        // addresses likewise: a typo would hand every message to some other hub.
        if (!whole_address_or_refused("FROMADDRESS", value, config_name, console)) {
          return config_result::value_refused;
        }
        settings.from_address = parse_address(value, NetAddress{});
        break;
      case kOrigin:
        settings.whole_origin = origin_text(*key_lines[i]);
        settings.origin = settings.whole_origin;
        break;
      case kMsgid:
        settings.msgid = is_yes(value);
        break;
      case kSeqFile:
        settings.msgid_sequence = value.str();
        break;
      case kTzutc:
        settings.tzutc = is_yes(value);
        break;
      case kCharset:
        settings.charset = value;
        break;
      case kTemplateCharset:
        settings.template_charset = value;
        break;
      case kHighWater:
        settings.high_water = is_yes(value);
        break;
      case kPackets:
        if (packets) settings.packets_dir = directory_value(value);
        break;
      case kOutbound:
        if (outbound) settings.outbound_dir = directory_value(value);
        break;
      case kPacketTo:
        if (!whole_address_or_refused("PACKETTO", value, config_name, console)) {
          return config_result::value_refused;
        }
        settings.packet_to = parse_address(value, NetAddress{});
        break;
      case kPacketPassword:
        // A longer password would be cut in the header, and the peer would refuse every
        // packet without saying why.
        if (value.size() > PacketHeader::kPasswordLength) {
          console.write_error_line("PKTPASSWORD in " + config_name + " is longer than " +
                                   std::to_string(PacketHeader::kPasswordLength) + " characters");
          return config_result::value_refused;
        }
        settings.packet_password = value.str();
        break;
      case kRouteVia:
        if (!whole_address_or_refused("ROUTEVIA", value, config_name, console)) {
          return config_result::value_refused;
        }
        settings.route_via = parse_address(value, NetAddress{});
        break;
      case kBusyWait:
        if (const std::optional<std::int64_t> seconds = seconds_value(value.view())) {
          settings.busy_wait = *seconds;
        } else {
          console.write_error_line("BSYWAIT in " + config_name + " is not a number of seconds: \"" +
                                   value.str() + "\"");
          return config_result::value_refused;
        }
        break;
    }
  }
  return kStepOk;
}

}  // namespace pellmor
