/*
 * Loads the whole file and walks it with PacketReader up to its closing word, since only a
 * complete walk shows that messages may follow. A damaged packet still reports how many messages
 * were read before the damage, but its `kept` stays empty.
 */
#include "packet/existing_packet.h"

#include "files/file_stream.h"
#include "files/io_error.h"
#include "packet/packed_message.h"

namespace pellmor {

ExistingPacket read_existing_packet(FileSystem& fs, const std::string& name) {
  ExistingPacket existing;
  std::string bytes;
  std::uint16_t code = io_code::ok;
  if (!read_whole_file(fs, name, bytes, code)) {
    // A file that is not there yet is no failure: the packet begins now.
    const bool missing = code == io_code::file_not_found;
    existing.state = missing ? ExistingPacket::State::none : ExistingPacket::State::unreadable;
    existing.code = missing ? io_code::ok : code;
    return existing;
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
  // The cut drops the closing word, so a packet of 60 bytes without messages keeps its 58-byte
  // header. The reader looks into `bytes`, so it must be finished with before they are moved away.
  bytes.resize(reader.end_offset());
  existing.kept = std::move(bytes);
  existing.state = ExistingPacket::State::sound;
  return existing;
}

}  // namespace pellmor
