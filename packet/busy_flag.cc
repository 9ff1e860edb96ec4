/*
 * Uses the existence of a file as a lock: take creates it, release unlinks it if held here, and
 * stale judges a leftover by its modification time.
 */
#include "packet/busy_flag.h"

#include <cerrno>

#include "files/io_error.h"

namespace pellmor {

BusyFlag::Outcome BusyFlag::take(std::uint16_t& code) {
  if (held_) return Outcome::taken;
  FileHandle file;
  code = fs_.create(name_, true, file);
  if (code != io_code::ok) {
    // An existing file means another holder; any other errno is a real failure, with its code left
    // in `code`.
    return fs_.last_failure_errno() == EEXIST ? Outcome::busy : Outcome::failed;
  }
  fs_.close(file);  // the name alone is the flag
  held_ = true;
  return Outcome::taken;
}

bool BusyFlag::stale(std::int64_t now) {
  FileStat stat;
  if (fs_.lstat(name_, stat) != io_code::ok) return false;
  return now - stat.mtime >= kStaleBusyFlagAge;
}

std::uint16_t BusyFlag::remove_stale() { return held_ ? io_code::ok : fs_.unlink(name_); }

void BusyFlag::release() {
  if (!held_) return;
  fs_.unlink(name_);
  held_ = false;
}

}  // namespace pellmor
