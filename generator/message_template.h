// The template message file of a run. A regular file is read again for every message, so
// that the run follows it as it stands; a template that can be read only once (a pipe,
// standard input, a FIFO) is read at the start and its lines are kept. Given a clock, the
// lines of a regular file are kept too while one stat per message shows the file unchanged
// since it was read (the same file, size and change times, which lie over a second back),
// or while the system's reports of changes to it, followed since before that stat, tell of
// none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "ftn/clock.h"
#include "ftn/text.h"
#include "generator/input_problems.h"

namespace pellmor {

class MessageTemplate {
 public:
  enum class Outcome { ok, cannot_open, cannot_read, zero_byte };

  MessageTemplate(FileSystem& fs, std::string name, const Clock* clock = nullptr)
      : fs_(fs), name_(std::move(name)), clock_(clock) {}

  // Reads the template once before the first message: every line that holds a 0 byte goes
  // to `problems`. A template that cannot be opened now is not a failure yet: the first
  // message finds it missing (or present by then). cannot_read when a read failed.
  Outcome check(InputProblems& problems);

  // Hands every line of the template to `put`, in order, each whole however long. A file
  // of zero bytes gives one empty line. A 0 byte found now (the file changed since the check) goes
  // to `problems` and stops the copy at once. `reported_unchanged`: the system has reported no
  // change to the file since before the stat that vouched for the kept lines, which then need none.
  Outcome copy(const std::function<void(std::string_view)>& put, InputProblems& problems,
               bool reported_unchanged = false);

  // The file-system code of the latest failure to open or read, for the report.
  std::uint16_t failure_code() const { return failure_code_; }

 private:
  // Reads every line of the template into `lines`, stopping at a 0 byte.
  Outcome read_all(std::vector<std::string>& lines, InputProblems& problems, bool& regular);
  // Whether `st` (from a stat before the lines were read) can vouch for them at the next
  // message: its times are told, and lie far enough back that a change within the same
  // tick of the file system's clock cannot hide behind them.
  bool settled(const FileStat& st) const;

  FileSystem& fs_;
  std::string name_;
  bool kept_ = false;  // the lines were read once and are used for every message
  std::vector<std::string> lines_;
  std::uint16_t failure_code_ = 0;
  const Clock* clock_;
  bool unchanged_kept_ = false;  // lines_ hold the regular file as `read_state_` shows it
  FileStat read_state_;
};

}  // namespace pellmor
