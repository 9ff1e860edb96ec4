// For tests: bytes written as numbers, for layouts checked byte by byte.
#pragma once

#include <initializer_list>
#include <string>

namespace pellmor::test_support {

inline std::string byte_string(std::initializer_list<int> values) {
  std::string out;
  for (const int value : values) out.push_back(static_cast<char>(value));
  return out;
}

}  // namespace pellmor::test_support
