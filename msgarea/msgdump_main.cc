// msgdump: shows the messages of a message directory (see msg_dump.h).
#include <langinfo.h>

#include <clocale>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "files/file_stream.h"
#include "files/io_error_message.h"
#include "files/io_state.h"
#include "files/posix_file_system.h"
#include "msgarea/display_charset.h"
#include "msgarea/msg_dump.h"
#include "msgarea/sink_stream.h"

int main(int argc, char** argv) {
  using namespace pellmor;
  const std::vector<std::string> args(argv + 1, argv + argc);
  PosixFileSystem fs;
  std::uint16_t code = 0;
  const auto sink = open_output_stream(fs, kStandardStreamName, code);
  if (!sink) {
    std::cerr << "Fatal I/O error: " << io_error_message(code, fs.last_failure_errno()) << '\n';
    return 2;
  }
  // Texts are shown in the charset of the user's locale.
  std::setlocale(LC_CTYPE, "");
  const std::optional<Charset> terminal = terminal_charset(nl_langinfo(CODESET));
  SinkStream out(*sink, [&fs] { return io_error_message(last_io_error, fs.last_failure_errno()); });
  return run_msgdump(args, fs, out, std::cerr, terminal);
}
