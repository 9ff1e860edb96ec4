// The values of one run of pelm: filled from pelm.cfg, then from the command line, and
// read by the generation run. Nothing else passes between those steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ftn/net_address.h"
#include "ftn/text.h"

namespace pellmor {

// A text that never holds more than Max bytes: storing a longer text keeps its first Max,
// so no writer of a field can forget its limit.
template <std::size_t Max>
class TextField {
 public:
  static constexpr std::size_t kMaxLength = Max;

  TextField() = default;
  TextField(const Text& text) : text_(text.first(Max)) {}        // NOLINT: stores like a Text
  TextField(const char* text) : TextField(Text(text)) {}         // NOLINT
  TextField(const std::string& text) : TextField(Text(text)) {}  // NOLINT

  const Text& text() const { return text_; }
  operator const Text&() const { return text_; }  // NOLINT: reads like a Text
  std::string_view view() const { return text_.view(); }

  friend bool operator==(const TextField& a, const TextField& b) = default;
  friend bool operator==(const TextField& a, std::string_view b) { return a.text_.view() == b; }

 private:
  Text text_;
};

struct Settings {
  Text mail_file;               // the template message file, as typed
  Text addr_file;               // the address list file, as typed
  TextField<200> netmail_path;  // always ends with '/'
  bool kill_sent = false;       // every message gets Kill/Sent
  TextField<35> from_name;      // the sender's name
  NetAddress from_address;      // sender, default for recipients, origin-line address
  TextField<75> origin;         // text of the origin line
  TextField<75> subject;        // empty when the command line gives none

  // Today's netmail: each is off unless pelm.cfg or the command line asks for it, and then
  // the messages are as they always were.
  bool msgid = false;          // MSGID yes: every message gets a ^AMSGID line
  std::string msgid_sequence;  // SEQFILE: the file of the MSGID serials; empty: the default
  bool tzutc = false;          // TZUTC yes: every message gets a ^ATZUTC line
  Text charset;                // CHARSET: the charset of the messages; empty: bytes as given
  Text template_charset;       // TEMPLATE_CHARSET: of the template and names; empty: CHARSET
  bool high_water = false;     // HIGHWATER yes: number 1 is never used
  bool private_mail = false;   // -PV: every message gets the Private attribute
  bool crash = false;          // -CR: Crash
  bool hold = false;           // -HO: Hold
  bool dry_run = false;        // --dry-run: everything checked, nothing written
  std::size_t from_line = 0;   // --from-line=N: recipients from line N of the list; 0: all
  // Delivery as packets: each is off unless pelm.cfg or the command line asks for it.
  std::string packets_dir;              // PACKETS: one packet into this inbound, no *.msg
  std::string outbound_dir;             // OUTBOUND: packets into this Binkley-style outbound
  std::optional<NetAddress> packet_to;  // PACKETTO: the PACKETS header's destination
  std::string packet_password;          // PKTPASSWORD: at most 8 characters
  std::optional<NetAddress> route_via;  // ROUTEVIA: every outbound message to this node
  std::int64_t busy_wait = 60;          // BSYWAIT: seconds to wait for busy destinations
  bool direct = false;                  // -DI: the outbound's direct flavour
  std::string rest_file;                // --rest=FILE: the list lines not written
  bool packet_mode() const { return !packets_dir.empty() || !outbound_dir.empty(); }
  // The sender's name, origin and subject as given, before they are cut to their fields:
  // with a CHARSET they are converted first and then cut by whole characters.
  Text whole_from_name;
  Text whole_origin;
  Text whole_subject;
  bool from_name_on_command_line = false;  // -FN gave the sender's name
  std::string config_path;                 // the pelm.cfg that was read, for reports
};

}  // namespace pellmor
