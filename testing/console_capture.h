// For tests: a Console over a memory stream, and the bytes it received.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ftn/console.h"

namespace pellmor::test_support {

class ConsoleCapture {
 public:
  explicit ConsoleCapture(bool use_colour = false)
      : stream_(open_memstream(&buffer_, &size_)), console_(stream_, use_colour) {}
  ~ConsoleCapture() {
    std::fclose(stream_);
    std::free(buffer_);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  Console& console() { return console_; }
  // Everything written so far.
  std::string text() {
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
  Console console_;
};

}  // namespace pellmor::test_support
