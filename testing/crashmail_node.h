// For tests with CrashMail II: a scratch node 2:5020/1 that imports its netmail, and the mail
// of its point 2:5020/1.7, into the *.MSG area netmail/ (settings from
// msgarea/testdata/crashmail.prefs.in). Everything crashmail writes stays below `work`.
#pragma once

#include <filesystem>
#include <string>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace pellmor::test_support {

// Makes the node's directories and its settings file crashmail.prefs in `work`; false when
// the settings template could not be read.
inline bool make_crashmail_node(TempDir& work) {
  for (const char* sub : {"inbound", "outbound", "temp", "netmail", "bad"}) {
    std::filesystem::create_directory(work.file(sub));
  }
  std::string settings =
      read_file(std::string(PELLMOR_SOURCE_DIR) + "/msgarea/testdata/crashmail.prefs.in");
  if (settings.empty()) return false;
  for (std::size_t at; (at = settings.find("@WORK@")) != std::string::npos;) {
    settings.replace(at, 6, work.path());
  }
  work.write("crashmail.prefs", settings);
  return true;
}

}  // namespace pellmor::test_support
