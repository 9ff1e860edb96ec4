// The least that delivering a packet takes, for comparison with pelm's packet modes.
//
// packet_floor inbound DIR PACKET_FILE
//   writes the bytes of PACKET_FILE into DIR as one packet: a uniquely named file, one
//   write, close, and a rename to an 8-hex-digit .pkt name that replaces nothing.
// packet_floor outbound DIR N PACKET_FILE
//   for each of N nodes (net 5000 + i % 50, node i, as the benchmark's list names them):
//   creates the node's busy flag exclusively, writes the bytes of PACKET_FILE into a
//   uniquely named file, closes it, renames it to the node's NNNNnnnn.out and removes the
//   flag.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool store(const std::string& dir, const std::string& bytes, const std::string& name) {
  std::string temp = dir + "/floorXXXXXX";
  const int fd = mkstemp(temp.data());
  return fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
         close(fd) == 0 &&
         renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0;
}

std::string read_all(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "inbound" && argc == 4) {
    if (!store(argv[2], read_all(argv[3]), std::string(argv[2]) + "/0000abcd.pkt")) {
      std::perror("packet_floor");
      return 1;
    }
    return 0;
  }
  if (mode == "outbound" && argc == 5) {
    const std::string dir = argv[2];
    const long count = std::atol(argv[3]);
    const std::string bytes = read_all(argv[4]);
    for (long i = 1; i <= count; ++i) {
      char base[40];
      std::snprintf(base, sizeof base, "%04lx%04lx", 5000 + i % 50, i);
      const std::string flag = dir + "/" + base + ".bsy";
      const int fd = open(flag.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
      if (fd < 0 || close(fd) != 0 || !store(dir, bytes, dir + "/" + base + ".out") ||
          unlink(flag.c_str()) != 0) {
        std::perror("packet_floor");
        return 1;
      }
    }
    return 0;
  }
  std::fputs("usage: packet_floor inbound DIR PACKET_FILE | outbound DIR N PACKET_FILE\n", stderr);
  return 2;
}
