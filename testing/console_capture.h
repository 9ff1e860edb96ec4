// For tests: a Console over memory streams, and the bytes it received: its lines, and
// apart from them its error lines.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ftn/console.h"

namespace pellmor::test_support {

class ConsoleCapture {
 public:
  explicit ConsoleCapture(bool use_colour = false)
      : stream_(open_memstream(&buffer_, &size_)),
        err_stream_(open_memstream(&err_buffer_, &err_size_)),
        console_(stream_, use_colour, err_stream_, use_colour) {}
  ~ConsoleCapture() {
    std::fclose(stream_);
    std::fclose(err_stream_);
    std::free(buffer_);
    std::free(err_buffer_);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  Console& console() { return console_; }
  // Everything written so far, error lines aside.
  std::string text() {
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }
  // The error lines written so far.
  std::string errors() {
    std::fflush(err_stream_);
    return std::string(err_buffer_, err_size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  char* err_buffer_ = nullptr;
  std::size_t err_size_ = 0;
  std::FILE* stream_;
  std::FILE* err_stream_;
  Console console_;
};

}  // namespace pellmor::test_support
