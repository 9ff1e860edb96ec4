// One message of the run made from the template for one recipient: its header, routing
// lines, what pelm.cfg adds, the template's text and the closing lines, in the order the
// text needs, into whatever keeps it (the netmail directory, a packet, a preview).
#pragma once

#include <string>

#include "ftn/clock.h"
#include "ftn/console.h"
#include "ftn/text.h"
#include "generator/address_list.h"
#include "generator/input_problems.h"
#include "generator/message_extras.h"
#include "generator/message_template.h"
#include "generator/message_writer.h"
#include "generator/result_codes.h"
#include "generator/settings.h"

namespace pellmor {

class FileSystem;

// The code of a template outcome: 0, or a code of generate_result.
std::uint16_t template_result(MessageTemplate::Outcome outcome);

// The system's words for a failure that `fs` reported with `code` just now.
std::string cause_of(FileSystem& fs, std::uint16_t code);

class MessageMaker {
 public:
  // Everything given must outlive the maker.
  MessageMaker(const Settings& settings, FileSystem& fs, const Clock& clock, Console& console,
               MessageTemplate& mail, InputProblems& problems, MessageExtras& extras);

  // Makes the message to `entry` in `writer`, up to its commit, which is the caller's.
  // `to_name` is extras.to_name(entry); `first`: the run's first message (what the charset
  // conversion loses is counted there); `untouched`: the system reported no change to the
  // template since it was last read. Fails with msgid_failed (the error line written) or a
  // template failure (a 0 byte is reported here).
  StepResult make(MessageWriter& writer, const AddressLine& entry, const Text& to_name, bool first,
                  bool untouched = false);

 private:
  // Begins the message and fills its header, routing lines and what pelm.cfg adds.
  bool begin(MessageWriter& writer, const AddressLine& entry, const Text& to_name);

  const Settings& settings_;
  FileSystem& fs_;
  const Clock& clock_;
  Console& console_;
  MessageTemplate& mail_;
  InputProblems& problems_;
  MessageExtras& extras_;
  Text origin_line_;
};

}  // namespace pellmor
