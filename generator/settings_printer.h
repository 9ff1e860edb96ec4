// For tests: every field of a Settings record on one line, so a failed comparison shows
// which field differs.
#pragma once

#include <string>

#include "ftn/net_address.h"
#include "generator/settings.h"

namespace pellmor {

// The settings of today's netmail, shown only where one differs from its default, so that
// the line stays short for the settings of old.
inline std::string describe_extras(const Settings& s) {
  std::string shown;
  const auto flag = [&](const char* name, bool on) {
    if (on) shown += std::string(" ") + name;
  };
  const auto text = [&](const char* name, const std::string& value) {
    if (!value.empty()) shown += std::string(" ") + name + "=[" + value + "]";
  };
  flag("msgid", s.msgid);
  text("msgid_sequence", s.msgid_sequence);
  flag("tzutc", s.tzutc);
  text("charset", s.charset.str());
  text("template_charset", s.template_charset.str());
  flag("high_water", s.high_water);
  flag("private", s.private_mail);
  flag("crash", s.crash);
  flag("hold", s.hold);
  flag("dry_run", s.dry_run);
  if (s.from_line != 0) shown += " from_line=" + std::to_string(s.from_line);
  text("packets_dir", s.packets_dir);
  text("outbound_dir", s.outbound_dir);
  if (s.packet_to) text("packet_to", address_text(*s.packet_to).str());
  text("packet_password", s.packet_password);
  if (s.route_via) text("route_via", address_text(*s.route_via).str());
  if (s.busy_wait != 60) shown += " busy_wait=" + std::to_string(s.busy_wait);
  flag("direct", s.direct);
  text("rest_file", s.rest_file);
  return shown;
}

inline std::string describe(const Settings& s) {
  const auto& a = s.from_address;
  return "mail_file=[" + s.mail_file.str() + "] addr_file=[" + s.addr_file.str() +
         "] netmail_path=[" + s.netmail_path.text().str() +
         "] kill_sent=" + (s.kill_sent ? "true" : "false") + " from_name=[" +
         s.from_name.text().str() + "] from_address=" + std::to_string(a.zone) + ":" +
         std::to_string(a.net) + "/" + std::to_string(a.node) + "." + std::to_string(a.point) +
         " origin=[" + s.origin.text().str() + "] subject=[" + s.subject.text().str() + "]" +
         describe_extras(s);
}

}  // namespace pellmor
