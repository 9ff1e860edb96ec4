// A mail packet that already waits in the outbound, read so that new messages can follow its
// own: only a sound packet is extended; anything else is left as it is and reported.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_system.h"

namespace pellmor {

struct ExistingPacket {
  enum class State {
    none,        // no file of that name: a new packet begins
    sound,       // `kept` holds its header and messages, without the closing word
    damaged,     // not a packet, or damaged at `damage_offset` (`damage` says how)
    unreadable,  // the file could not be read (`code`)
  };
  State state = State::none;
  std::string kept;
  std::size_t messages = 0;
  std::size_t damage_offset = 0;
  std::string damage;
  std::uint16_t code = 0;
};

ExistingPacket read_existing_packet(FileSystem& fs, const std::string& name);

}  // namespace pellmor
