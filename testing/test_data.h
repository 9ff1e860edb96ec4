// For tests: where the real nodelists, pointlists and stored messages are. They are not part
// of the repository (they name real people), so a clone elsewhere has none, and tests that
// read them skip with the reason instead of failing.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pellmor::test_support {

// PELLMOR_TESTDATA from the environment, else the directory the build was configured with
// (../shared/testdata beside the source tree by default).
inline std::filesystem::path shared_testdata() {
  const char* from_env = std::getenv("PELLMOR_TESTDATA");
  return (from_env != nullptr && *from_env != '\0') ? from_env : PELLMOR_TESTDATA;
}

// Why the shared data cannot be used, or empty when it is there.
inline std::string shared_testdata_missing() {
  const std::filesystem::path dir = shared_testdata();
  if (std::filesystem::is_directory(dir)) return {};
  return "shared test data not found at " + dir.string() +
         " (set PELLMOR_TESTDATA to the testdata directory to run this test)";
}

// The whole content of a file, as bytes (empty when it cannot be read).
inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pellmor::test_support

// Skips the current test, with the reason, when the shared test data is absent.
#define PELLMOR_REQUIRE_SHARED_TESTDATA()                                                   \
  do {                                                                                      \
    const std::string pellmor_missing = ::pellmor::test_support::shared_testdata_missing(); \
    if (!pellmor_missing.empty()) GTEST_SKIP() << pellmor_missing;                          \
  } while (false)
