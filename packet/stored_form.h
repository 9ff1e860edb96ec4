// A packed message in the form of a stored message (*.msg), as a tosser importing it would
// store it: the 190-byte header with the names, subject, date text, nets and nodes, cost
// and attributes, then the text and its 0 byte. Zones and points stay in the text's control
// lines, where the packet carries them too. Lets a packet's messages be read and shown by
// everything that reads stored messages.
#pragma once

#include <string>

#include "packet/packed_message.h"

namespace pellmor {

std::string stored_form(const PackedMessage& message);

}  // namespace pellmor
