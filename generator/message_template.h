// The template message file of a run. A regular file is opened and read again for every
// message, so that the run follows it as it stands; a template that can be read only once
// (a pipe, standard input, a FIFO) is read at the start and its lines are kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ftn/text.h"
#include "generator/input_problems.h"

namespace pellmor {

class FileSystem;

class MessageTemplate {
 public:
  enum class Outcome { ok, cannot_open, cannot_read, zero_byte };

  MessageTemplate(FileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {}

  // Reads the template once before the first message: every line that holds a 0 byte goes
  // to `problems`. A template that cannot be opened now is not a failure yet: the first
  // message finds it missing (or present by then). cannot_read when a read failed.
  Outcome check(InputProblems& problems);

  // Hands every line of the template to `put`, in order. A file of zero bytes gives one
  // empty line. A 0 byte found now (the file changed since the check) goes to `problems`
  // and stops the copy at once.
  Outcome copy(const std::function<void(const Text&)>& put, InputProblems& problems);

  // The file-system code of the latest failure to open or read, for the report.
  std::uint16_t failure_code() const { return failure_code_; }

 private:
  // Reads every line of the template into `lines`, stopping at a 0 byte.
  Outcome read_all(std::vector<Text>& lines, InputProblems& problems, bool& regular);

  FileSystem& fs_;
  std::string name_;
  bool kept_ = false;  // the lines were read once and are used for every message
  std::vector<Text> lines_;
  std::uint16_t failure_code_ = 0;
};

}  // namespace pellmor
