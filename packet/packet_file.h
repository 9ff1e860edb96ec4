// One packet written into a directory that a tosser reads: whole or not at all. The packet
// grows in a temporary file under a name no tosser takes for a packet ("~pelm-PID-SERIAL",
// the message area's temporary name, cleaned up the same way when a killed run leaves one),
// its messages streamed to the file in large blocks, and only the finished packet gets an
// unused name of 8 lower-case hex digits and ".pkt", by a rename that never replaces a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "packet/packed_message.h"
#include "packet/packet_header.h"

namespace pellmor {

class PacketFile {
 public:
  // The packet goes into `dir` (ending with '/', or "" for the current directory). The first
  // name tried is `first_name` in hex; a taken name moves on to the next number.
  PacketFile(FileSystem& fs, std::string dir, std::uint32_t first_name);
  // A packet begun and not finished leaves no file behind.
  ~PacketFile();
  PacketFile(const PacketFile&) = delete;
  PacketFile& operator=(const PacketFile&) = delete;

  // Creates the temporary file and writes the header: 0 or the system's code.
  std::uint16_t begin(const PacketHeader& header);
  // The same for a packet that goes on from `kept`: the header and messages of an existing
  // packet without its closing word, which the new messages follow.
  std::uint16_t begin_after(std::string_view kept);
  // Adds a message: 0, or the code of a write that failed (the packet is then discarded).
  std::uint16_t add(const PackedMessage& message);
  // Writes the closing word, closes the file and gives it its name: 0 with `stored` set to
  // the whole name, or the failure's code with nothing left behind.
  std::uint16_t finish(std::string& stored);
  // The same, under exactly `name`: replacing the file there (a packet being extended, whose
  // busy flag the caller holds), or only where no file stands.
  std::uint16_t finish_as(const std::string& name, bool replace);
  // Removes the temporary file of an unfinished packet.
  void discard();

  // The number of messages added so far.
  std::size_t messages() const { return messages_; }
  // Names tried before giving up when every one is taken.
  static constexpr int kNameTries = 4096;

 private:
  std::uint16_t write_out();
  // Writes the closing word and closes the file: 0, or the code with nothing left behind.
  std::uint16_t close_packet();
  std::uint16_t fail(std::uint16_t code);

  FileSystem& fs_;
  std::string dir_;
  std::uint32_t next_name_;
  std::string temp_name_;
  FileHandle file_;
  std::string buffer_;
  std::size_t messages_ = 0;
};

// "xxxxxxxx.pkt" for `number`, in lower-case hex.
std::string packet_file_name(std::uint32_t number);

}  // namespace pellmor
