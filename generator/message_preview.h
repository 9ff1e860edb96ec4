// The first message of a dry run, made as the run would make it but in memory, so that the
// sysop sees its text whole, as it will be stored, before anything is sent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/memory_file_system.h"
#include "ftn/clock.h"
#include "msgarea/msg_dir_area.h"

namespace pellmor {

class MessagePreview {
 public:
  explicit MessagePreview(const Clock& clock);

  // An area that keeps its messages in memory, to be filled as the run fills its own.
  MsgDirArea& area() { return *area_; }

  // The text of the message committed in area(), a line per stored line, each behind two
  // blanks and with the byte 1 that starts a control line shown as "^A", as msgdump shows
  // it. Empty when no message was stored.
  std::vector<std::string> text_lines();

 private:
  MemoryFileSystem memory_;
  std::unique_ptr<MsgDirArea> area_;
};

}  // namespace pellmor
