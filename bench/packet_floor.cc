// The least that delivering a packet takes, for comparison with pelm's packet modes.
//
// packet_floor inbound DIR PACKET_FILE
//   writes the bytes of PACKET_FILE into DIR as one packet: a uniquely named file, one
//   write, close, and a rename to an 8-hex-digit .pkt name that replaces nothing.
// packet_floor outbound DIR MANIFEST BYTES
//   for each line "SIZE NAME" of MANIFEST (NAME a node's packet, NNNNnnnn.?ut, as pelm wrote
//   it): creates the node's busy flag NNNNnnnn.bsy in DIR exclusively, writes the next SIZE
//   bytes of BYTES (pelm's packets one after the other, in the manifest's order) into a
//   uniquely named file, closes it, renames it to DIR/NAME replacing nothing and removes
//   the flag. So the floor writes the very files that pelm wrote.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

bool store(const std::string& dir, std::string_view bytes, const std::string& name) {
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
    std::ifstream manifest(argv[3]);
    const std::string bytes = read_all(argv[4]);
    std::size_t at = 0;
    std::size_t size = 0;
    std::string name;
    while (manifest >> size >> name) {
      if (size > bytes.size() - at) {
        std::fputs("packet_floor: the manifest names more bytes than there are\n", stderr);
        return 1;
      }
      const std::string flag = dir + "/" + name.substr(0, name.find('.')) + ".bsy";
      const int fd = open(flag.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
      if (fd < 0 || close(fd) != 0 ||
          !store(dir, std::string_view(bytes).substr(at, size), dir + "/" + name) ||
          unlink(flag.c_str()) != 0) {
        std::perror("packet_floor");
        return 1;
      }
      at += size;
    }
    return 0;
  }
  std::fputs("usage: packet_floor inbound DIR PACKET_FILE | outbound DIR MANIFEST BYTES\n", stderr);
  return 2;
}
