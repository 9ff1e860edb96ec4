// The values of one run of pelm: filled from pelm.cfg, then from the command line, and
// read by the generation run. Nothing else passes between those steps.
#pragma once

#include <cstddef>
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
};

}  // namespace pellmor
