// msgdump: shows the messages of a message directory (see msg_dump.h).
#include <iostream>
#include <string>
#include <vector>

#include "files/posix_file_system.h"
#include "msgarea/msg_dump.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  pellmor::PosixFileSystem fs;
  const int status = pellmor::run_msgdump(args, fs, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
