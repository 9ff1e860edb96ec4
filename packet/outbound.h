// A Binkley-style outbound, as mailers such as binkd keep it: where a node's or a point's
// mail packets and busy flag are, by name.
//
// The configured directory holds the mail of the sender's own zone; another zone's goes into
// a directory beside it named like it plus "." and the zone in 3 hex digits. A node's files
// are named by its net and node in 4 + 4 lower-case hex digits (0fa01e12.out, 0fa01e12.bsy);
// a point's stand in the node's directory NNNNnnnn.pnt, named 0000pppp.
#pragma once

#include <cstdint>
#include <string>

#include "ftn/net_address.h"

namespace pellmor {

// How the mailer sends a packet, told by the letter before "ut".
enum class Flavour { normal, crash, direct, hold };
char flavour_letter(Flavour flavour);

class Outbound {
 public:
  // `dir` is the outbound of `own_zone` (a trailing '/' is ignored).
  Outbound(std::string dir, std::uint16_t own_zone);

  // The directory that holds the files of `to`, ending with '/'; for a point, the node's
  // ".pnt" directory.
  std::string directory_of(const NetAddress& to) const;
  // The mail packet of `to` of that flavour: ".../0fa01e12.cut".
  std::string packet_name(const NetAddress& to, Flavour flavour) const;
  // The busy flag of `to`: ".../0fa01e12.bsy".
  std::string busy_flag_name(const NetAddress& to) const;
  // The zone's outbound directory, without a final '/'.
  std::string zone_directory(std::uint16_t zone) const;

 private:
  std::string file_base(const NetAddress& to) const;

  std::string dir_;
  std::uint16_t own_zone_;
};

}  // namespace pellmor
