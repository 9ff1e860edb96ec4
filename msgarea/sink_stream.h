// An output stream over a ByteSink, for a program's standard output: a failed write must
// be told with its cause, which std::cout cannot give.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ftn/text_file.h"

namespace pellmor {

class SinkStream : public std::ostream {
 public:
  // `cause` is asked once, right after the first write that fails, for the reason (the
  // file system's last error); the stream then fails and writes nothing more.
  SinkStream(ByteSink& sink, std::function<std::string()> cause);
  ~SinkStream() override;
  SinkStream(const SinkStream&) = delete;
  SinkStream& operator=(const SinkStream&) = delete;

  // The cause of the first failed write; nothing while every write succeeded.
  const std::optional<std::string>& failure() const;

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
};

// Why writing to `out` failed: the cause a SinkStream kept; for any other stream, the
// system's text for an input/output error.
std::string write_failure_cause(const std::ostream& out);

}  // namespace pellmor
