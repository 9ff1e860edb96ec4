// pelm's messages delivered as packets rather than stored as *.msg files: one packet for a
// tosser's inbound (PACKETS), or packets in a Binkley-style outbound that a mailer sends
// (OUTBOUND), each destination's under its busy flag. Every run in these modes ends with a
// line of counts, and --rest=FILE keeps the list lines of every recipient not written.
#pragma once

#include <cstddef>

#include "ftn/clock.h"
#include "ftn/console.h"
#include "generator/input_problems.h"
#include "generator/message_extras.h"
#include "generator/message_template.h"
#include "generator/recipient_list.h"
#include "generator/result_codes.h"
#include "generator/settings.h"

namespace pellmor {

class FileSystem;

// A checked run: its list, the first recipient to write to, the checked template, and the
// extras prepared for the run's messages.
struct PacketDelivery {
  const Settings& settings;
  FileSystem& fs;
  const Clock& clock;
  Console& console;
  const RecipientList& list;
  std::size_t first;
  MessageTemplate& mail;
  InputProblems& problems;
  MessageExtras& extras;
};

// Writes the messages (or, in a dry run, shows where each would go). 0, or a code of
// generate_result with its cause; a failure leaves every packet whole, as it was or as it
// is now with all of a destination's messages.
StepResult deliver_packets(const PacketDelivery& run);

}  // namespace pellmor
