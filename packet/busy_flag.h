// A node's busy flag in a Binkley-style outbound: whoever made the file may change that
// node's files; mailers hold it during a session with the node, tossers while they write.
// It is made exclusively, so two programs never both believe they hold it.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_system.h"

namespace pellmor {

// A flag this old is the leftover of a program that died holding it; mailers and tossers
// take such flags for stale as well.
inline constexpr std::int64_t kStaleBusyFlagAge = 12 * 60 * 60;

class BusyFlag {
 public:
  enum class Outcome {
    taken,  // made now: held until released
    busy,   // another program holds it
    failed  // the system refused (the code tells why)
  };

  BusyFlag(FileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {}
  ~BusyFlag() { release(); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  // Makes the flag if nobody holds it; `code` tells a failure's cause.
  Outcome take(std::uint16_t& code);
  // True when the flag that stands there now was last changed kStaleBusyFlagAge or more
  // before `now` (seconds since 1970).
  bool stale(std::int64_t now);
  // Removes the flag that stands there without being held here (a stale one).
  std::uint16_t remove_stale();
  // Removes the flag if it is held here.
  void release();
  bool held() const { return held_; }
  const std::string& name() const { return name_; }

 private:
  FileSystem& fs_;
  std::string name_;
  bool held_ = false;
};

}  // namespace pellmor
