// Serial numbers of MSGID lines that never repeat, across runs and across runs at the same
// time: the next free serial lives in a sequence file, which a run takes under an
// exclusive lock to reserve a block of serials and release it at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ftn/net_address.h"
#include "ftn/text.h"

namespace pellmor {

class FileSystem;

// Where the sequence file lives when pelm.cfg names none: $XDG_STATE_HOME/pellmor/msgid.seq,
// or ~/.local/state/pellmor/msgid.seq when XDG_STATE_HOME is unset, empty or not an
// absolute path (such a value is to be ignored). Nothing when neither it nor HOME helps.
std::optional<std::string> default_msgid_sequence_path(const char* xdg_state_home,
                                                       const char* home);

// The control line "^AMSGID: <address> <serial>": the address as the origin line shows it,
// the serial as 8 lower-case hex digits.
Text msgid_line(const NetAddress& from, std::uint32_t serial);

class MsgidSequence {
 public:
  // The most serials one reservation takes, so that a long run takes the lock a few times
  // and a run cut short wastes few serials.
  static constexpr std::uint32_t kMaxBlock = 1000;

  // The step of a reservation that failed.
  enum class Step { none, open, lock, read, bad_contents, write };

  // `path` is the sequence file. A new or empty file starts at `first_when_new` (the
  // current Unix time). `expected` is how many serials the run will want: reservations
  // are no larger than that, so a short run leaves no gap. With `make_directory` the
  // file's directory is created when missing.
  MsgidSequence(FileSystem& fs, std::string path, std::uint32_t first_when_new,
                std::uint32_t expected, bool make_directory);

  // The next serial, reserving a new block when the last is used up. Returns 0, or the
  // system's code of the failed step (failed_step tells which); nothing is handed out then.
  std::uint16_t next(std::uint32_t& serial);

  // Looks at the sequence file without taking a serial, for a run that writes nothing:
  // 0 when a run could use it (a missing file is made then, in a directory that is there or,
  // with `make_directory`, can be made), or the code of what failed, as next() tells it.
  // `next_serial`, when given, gets the serial a run would take first now.
  std::uint16_t check(std::uint32_t* next_serial = nullptr);

  Step failed_step() const { return failed_step_; }
  const std::string& path() const { return path_; }
  // The error line for the failure that next() reported with `code`:
  // "Error opening PATH: No such file or directory", and so on.
  std::string error_line(std::uint16_t code) const;

 private:
  std::uint16_t reserve();
  std::uint16_t fail(Step step, std::uint16_t code);

  FileSystem& fs_;
  std::string path_;
  std::uint32_t first_when_new_;
  std::uint32_t expected_;
  bool make_directory_;
  std::uint32_t handed_out_ = 0;  // serials given by this object so far
  std::uint32_t next_ = 0;        // next serial of the reserved block
  std::uint32_t left_ = 0;        // serials left in it
  Step failed_step_ = Step::none;
};

}  // namespace pellmor
