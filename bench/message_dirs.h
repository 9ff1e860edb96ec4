// For benchmarks: directories full of message files, made once per size and removed
// when the program ends.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "testing/temp_dir.h"

namespace pellmor::bench {

// A directory of `count` files 1.msg, 2.msg, ...
inline const std::string& directory_of_messages(int count) {
  static std::map<int, std::unique_ptr<test_support::TempDir>> dirs;
  auto& dir = dirs[count];
  if (!dir) {
    dir = std::make_unique<test_support::TempDir>();
    for (int n = 1; n <= count; ++n) dir->write(std::to_string(n) + ".msg");
  }
  return dir->path();
}

}  // namespace pellmor::bench
