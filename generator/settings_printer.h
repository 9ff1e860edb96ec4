// For tests: every field of a Settings record on one line, so a failed comparison shows
// which field differs.
#pragma once

#include <string>

#include "ftn/net_address.h"
#include "generator/settings.h"

namespace pellmor {

inline std::string describe(const Settings& s) {
  const auto& a = s.from_address;
  return "mail_file=[" + s.mail_file.str() + "] addr_file=[" + s.addr_file.str() +
         "] netmail_path=[" + s.netmail_path.text().str() +
         "] kill_sent=" + (s.kill_sent ? "true" : "false") + " from_name=[" +
         s.from_name.text().str() + "] from_address=" + std::to_string(a.zone) + ":" +
         std::to_string(a.net) + "/" + std::to_string(a.node) + "." + std::to_string(a.point) +
         " origin=[" + s.origin.text().str() + "] subject=[" + s.subject.text().str() + "]";
}

}  // namespace pellmor
