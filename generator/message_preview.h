// The first message of a dry run, made as the run would make it but in memory, so that the
// sysop sees its text whole, as it will be stored or packed, before anything is sent.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/memory_file_system.h"
#include "ftn/clock.h"
#include "ftn/console.h"
#include "generator/address_list.h"
#include "generator/message_extras.h"
#include "generator/settings.h"
#include "msgarea/msg_dir_area.h"

namespace pellmor {

// A message's text, a line per line that ends with a carriage return, each behind two
// blanks and with the byte 1 that starts a control line shown as "^A", as msgdump shows
// it.
std::vector<std::string> preview_lines(std::string_view text);

// What a dry run shows before the messages it would write: where the settings came from,
// the sender, the subject, and the first message, to `first`, in `lines`.
void show_first_message(const Settings& settings, const MessageExtras& extras,
                        const AddressLine& first, const std::vector<std::string>& lines,
                        Console& console);

class MessagePreview {
 public:
  explicit MessagePreview(const Clock& clock);

  // An area that keeps its messages in memory, to be filled as the run fills its own.
  MsgDirArea& area() { return *area_; }

  // The text of the message committed in area() as preview_lines() shows it; empty when
  // no message was stored.
  std::vector<std::string> text_lines();

 private:
  MemoryFileSystem memory_;
  std::unique_ptr<MsgDirArea> area_;
};

}  // namespace pellmor
