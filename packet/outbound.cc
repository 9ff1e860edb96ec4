/*
 * Builds every name from two parts: the zone's directory, with the node's ".pnt" directory below
 * it for a point, and a base in hex digits. Packet and flag names share that base and differ only
 * in their ending, so a flag stands beside the packets it guards. Nothing here touches the disk.
 */
#include "packet/outbound.h"

#include <cstdio>

namespace pellmor {

namespace {

// `digits` is a least width: zone 21 gives "015", while a value that needs more digits keeps them
// all.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

}  // namespace

char flavour_letter(Flavour flavour) {
  switch (flavour) {
    case Flavour::crash:
      return 'c';
    case Flavour::direct:
      return 'd';
    case Flavour::hold:
      return 'h';
    case Flavour::normal:
      break;
  }
  return 'o';
}

Outbound::Outbound(std::string dir, std::uint16_t own_zone)
    : dir_(std::move(dir)), own_zone_(own_zone) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

std::string Outbound::zone_directory(std::uint16_t zone) const {
  return zone == own_zone_ ? dir_ : dir_ + "." + hex(zone, 3);
}

std::string Outbound::directory_of(const NetAddress& to) const {
  std::string dir = zone_directory(to.zone) + "/";
  if (to.point != 0) dir += hex(to.net, 4) + hex(to.node, 4) + ".pnt/";
  return dir;
}

std::string Outbound::file_base(const NetAddress& to) const {
  // A point's base is its number alone, since net and node are already in the directory's name.
  return directory_of(to) + (to.point != 0 ? hex(to.point, 8) : hex(to.net, 4) + hex(to.node, 4));
}

std::string Outbound::packet_name(const NetAddress& to, Flavour flavour) const {
  return file_base(to) + "." + flavour_letter(flavour) + "ut";
}

std::string Outbound::busy_flag_name(const NetAddress& to) const { return file_base(to) + ".bsy"; }

}  // namespace pellmor
