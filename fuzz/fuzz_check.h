// For the fuzz targets: what they share. A broken promise aborts, so that libFuzzer keeps
// the input that showed it; the replay programs run the same checks over kept inputs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pellmor::fuzz {

// Aborts with `what` when `holds` is false.
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A stream that swallows console lines: the targets judge results, not what is shown.
inline std::FILE* null_stream() {
  static std::FILE* stream = std::fopen("/dev/null", "w");
  check(stream != nullptr, "/dev/null cannot be opened");
  return stream;
}

// The input taken apart at the first separator line "\n=====\n": the part before and the
// part after (empty when there is no separator).
struct TwoParts {
  std::string_view first;
  std::string_view second;
};
inline TwoParts split_input(std::string_view input) {
  constexpr std::string_view kSeparator = "\n=====\n";
  const std::size_t at = input.find(kSeparator);
  if (at == std::string_view::npos) return {input, {}};
  return {input.substr(0, at), input.substr(at + kSeparator.size())};
}

}  // namespace pellmor::fuzz
