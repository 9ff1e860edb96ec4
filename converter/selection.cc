#include "converter/selection.h"

#include <cstddef>

namespace pellmor {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` equals `wanted` (upper case) without regard to the case of `text`.
bool same_upper(std::string_view text, std::string_view wanted) {
  if (text.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upper(text[i]) != wanted[i]) return false;
  }
  return true;
}

// One flag of the list against one wanted flag: whole, or by the name of a flag with a
// value.
bool flag_is(std::string_view flag, std::string_view wanted) {
  if (same_upper(flag, wanted)) return true;
  return wanted.find(':') == std::string_view::npos && flag.size() > wanted.size() &&
         flag[wanted.size()] == ':' && same_upper(flag.substr(0, wanted.size()), wanted);
}

}  // namespace

std::optional<std::uint16_t> address_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

bool carries_flag(const std::vector<std::string_view>& flag_fields, std::string_view wanted) {
  // The user flag ICQ is written "U,ICQ" (every flag after a lone U is a user flag) or
  // "UICQ"; asked for as ICQ or as UICQ, it is found in both.
  const bool wanted_with_u = wanted.size() > 1 && wanted.front() == 'U';
  bool user_flags = false;
  for (const std::string_view flag : flag_fields) {
    if (same_upper(flag, "U")) {
      if (wanted == "U") return true;
      user_flags = true;
      continue;
    }
    if (flag_is(flag, wanted)) return true;
    if (user_flags) {
      if (wanted_with_u && flag_is(flag, wanted.substr(1))) return true;
    } else if (flag.size() > 1 && upper(flag.front()) == 'U' && flag_is(flag.substr(1), wanted)) {
      return true;
    }
  }
  return false;
}

}  // namespace pellmor
