// The least that storing N netmail messages takes, for comparison with pelm: per
// message, create a uniquely named file, write the bytes of a message, and rename it
// to its number without replacing anything.
//
// Usage: store_floor DIR N MESSAGE_FILE
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: store_floor DIR N MESSAGE_FILE\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const long count = std::atol(argv[2]);
  std::ifstream in(argv[3], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (long n = 1; n <= count; ++n) {
    std::string temp = dir + "/floorXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        close(fd) != 0) {
      std::perror("store_floor");
      return 1;
    }
    const std::string name = dir + "/" + std::to_string(n) + ".msg";
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
      std::perror("store_floor");
      return 1;
    }
  }
  return 0;
}
