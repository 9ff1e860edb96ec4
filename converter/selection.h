// Which entries rollcall writes: the coordinators too or not, the zones, regions, nets
// and flags asked for, and whether an address may come twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmor {

struct Selection {
  bool coordinators = false;  // Zone, Region, Host, Hub and Hold lines give entries too
  bool unique = false;        // an address already written is not written again
  // Empty means any. An entry must be in one of the zones, one of the regions and one of
  // the nets given, and carry one of the flags.
  std::vector<std::uint16_t> zones;
  std::vector<std::uint16_t> regions;
  std::vector<std::uint16_t> nets;
  std::vector<std::string> flags;  // in upper case
  // The zone of entries that no Zone or Boss line has given one (point lists without
  // them); without it their zone stays empty. No choice of entries: all are written.
  std::optional<std::uint16_t> default_zone;

  // Whether anything was chosen at all; without it rollcall converts as it always has.
  bool chosen() const {
    return coordinators || unique || !zones.empty() || !regions.empty() || !nets.empty() ||
           !flags.empty();
  }
};

// A part of an address as a list gives it: decimal digits up to 65535, leading zeros
// allowed. Anything else is no number.
std::optional<std::uint16_t> address_number(std::string_view text);

// Whether `wanted` (one value of --flag, in upper case) is among the flag fields of a
// nodelist line, compared without regard to case. A flag with a value is found by its
// name alone (IBN finds IBN:24555) or whole (INA:host); a user flag is found with or
// without its U, in either form a list writes it (U,ICQ or UICQ).
bool carries_flag(const std::vector<std::string_view>& flag_fields, std::string_view wanted);

}  // namespace pellmor
