#include "packet/existing_packet.h"

#include "files/file_stream.h"
#include "files/io_error.h"
#include "files/io_state.h"
#include "ftn/text_file.h"
#include "packet/packed_message.h"

namespace pellmor {

ExistingPacket read_existing_packet(FileSystem& fs, const std::string& name) {
  ExistingPacket existing;
  std::uint16_t code = io_code::ok;
  const std::unique_ptr<ByteSource> source = open_byte_source(fs, name, code);
  if (!source) {
    const bool missing = code == io_code::file_not_found;
    existing.state = missing ? ExistingPacket::State::none : ExistingPacket::State::unreadable;
    existing.code = missing ? io_code::ok : code;
    return existing;
  }
  std::string bytes;
  char block[64 * 1024];
  for (std::size_t got = 0;; bytes.append(block, got)) {
    if (!source->read(block, sizeof block, got)) {
      existing.state = ExistingPacket::State::unreadable;
      existing.code = last_io_error;
      return existing;
    }
    if (got == 0) break;
  }
  PacketReader reader(bytes);
  PackedMessage message;
  while (reader.next(message)) ++existing.messages;
  if (reader.damaged()) {
    existing.state = ExistingPacket::State::damaged;
    existing.damage_offset = reader.damage_offset();
    existing.damage = reader.damage();
    return existing;
  }
  bytes.resize(reader.end_offset());
  existing.kept = std::move(bytes);
  existing.state = ExistingPacket::State::sound;
  return existing;
}

}  // namespace pellmor
