/*
 * Builds a packet in a temporary file and gives it its final name only once it is complete. begin
 * or begin_after opens the file, add gathers messages in buffer_ and hands full blocks to
 * write_out, and finish or finish_as closes and renames. file_ and temp_name_ record what is still
 * to be cleaned up. A failed write, close or rename discards both, after which add and finish
 * return invalid_handle until a new begin.
 */
#include "packet/packet_file.h"

#include <cerrno>
#include <cstdio>

#include "files/io_error.h"
#include "msgarea/temporary_files.h"

namespace pellmor {

namespace {

// Messages are gathered up to this size and written in one piece, below the 65,535 bytes
// that one write of the file services carries.
constexpr std::size_t kWriteBlock = 60 * 1024;

}  // namespace

std::string packet_file_name(std::uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x.pkt", number);
  return name;
}

PacketFile::PacketFile(FileSystem& fs, std::string dir, std::uint32_t first_name)
    : fs_(fs), dir_(std::move(dir)), next_name_(first_name) {}

PacketFile::~PacketFile() { discard(); }

// An empty temp_name_ means there is nothing to delete. It is cleared after a successful rename,
// so the destructor does not touch a finished packet, and a second call does nothing.
void PacketFile::discard() {
  if (file_.is_open()) fs_.close(file_);
  file_ = FileHandle{};
  if (!temp_name_.empty()) fs_.unlink(temp_name_);
  temp_name_.clear();
  buffer_.clear();
}

// The caller gets the code of the original failure; results of the close and unlink in discard are
// ignored.
std::uint16_t PacketFile::fail(std::uint16_t code) {
  discard();
  return code;
}

std::uint16_t PacketFile::begin(const PacketHeader& header) {
  const auto bytes = encode_packet_header(header);
  return begin_after(std::string_view(bytes.data(), bytes.size()));
}

std::uint16_t PacketFile::begin_after(std::string_view kept) {
  discard();
  messages_ = 0;
  const std::uint16_t code =
      fs_.make_unique_file(dir_ + std::string(kTemporaryNameStart), temp_name_, file_);
  if (code != io_code::ok) {
    temp_name_.clear();
    return code;
  }
  buffer_.assign(kept);
  // The kept part may already reach a whole block, in which case it goes out before the first
  // message.
  return buffer_.size() >= kWriteBlock ? write_out() : io_code::ok;
}

std::uint16_t PacketFile::write_out() {
  std::size_t at = 0;
  while (at < buffer_.size()) {
    // The count is a 16-bit value, and one large message can push the buffer past it: 100,000
    // bytes go out as 65,535 and then 34,465.
    const auto count =
        static_cast<std::uint16_t>(std::min<std::size_t>(buffer_.size() - at, 65535));
    std::uint16_t done = 0;
    const std::uint16_t code = fs_.write(file_, buffer_.data() + at, count, done);
    if (code != io_code::ok) return fail(code);
    // A write can report ok and still take fewer bytes than asked; that counts as a full disk.
    if (done < count) return fail(io_code::disk_full);
    at += count;
  }
  buffer_.clear();
  return io_code::ok;
}

std::uint16_t PacketFile::add(const PackedMessage& message) {
  if (!file_.is_open()) return io_code::invalid_handle;
  append_packed_message(buffer_, message);
  ++messages_;
  return buffer_.size() >= kWriteBlock ? write_out() : io_code::ok;
}

std::uint16_t PacketFile::close_packet() {
  if (!file_.is_open()) return io_code::invalid_handle;
  buffer_ += kPacketEnd;
  if (const std::uint16_t code = write_out(); code != io_code::ok) return code;
  const FileHandle file = file_;
  // Cleared before the close, so that discard, reached through fail, does not close the same
  // handle again.
  file_ = FileHandle{};
  // A failed close may mean that bytes never reached the disk: the packet is not whole.
  if (const std::uint16_t code = fs_.close(file); code != io_code::ok) return fail(code);
  return io_code::ok;
}

std::uint16_t PacketFile::finish_as(const std::string& name, bool replace) {
  if (const std::uint16_t code = close_packet(); code != io_code::ok) return code;
  const std::uint16_t code =
      replace ? fs_.rename_replacing(temp_name_, name) : fs_.rename_no_replace(temp_name_, name);
  if (code != io_code::ok) return fail(code);
  temp_name_.clear();
  return io_code::ok;
}

std::uint16_t PacketFile::finish(std::string& stored) {
  if (const std::uint16_t code = close_packet(); code != io_code::ok) return code;
  for (int tries = 0; tries < kNameTries; ++tries, ++next_name_) {
    const std::string name = dir_ + packet_file_name(next_name_);
    const std::uint16_t code = fs_.rename_no_replace(temp_name_, name);
    if (code == io_code::ok) {
      temp_name_.clear();
      stored = name;
      // The return skips the loop's own increment, so the number moves on here and the next packet
      // starts behind the name just used.
      ++next_name_;
      return io_code::ok;
    }
    // Only a taken name moves on; any other refusal is the system's answer.
    if (fs_.last_failure_errno() != EEXIST) return fail(code);
  }
  return fail(io_code::access_denied);
}

}  // namespace pellmor
