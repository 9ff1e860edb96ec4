/*
 * Adapts open file handles to byte sources and sinks, splitting transfers to fit the 16-bit counts
 * of FileSystem. The opening functions report through `code` and hand the handle to a stream
 * object, which from then on is its only owner and closes it. Later transfers return just true or
 * false and leave the reason in last_io_error, which read_whole_file() copies back into `code`.
 */
#include "files/file_stream.h"

#include <algorithm>
#include <limits>

#include "files/file_system.h"
#include "files/io_error.h"
#include "files/io_state.h"

namespace pellmor {

namespace {

// 65535, the largest count one call can carry. Without this limit a request of 65536 bytes would
// be cast to 0, and a read would look like the end of the file.
constexpr std::size_t kMaxTransfer = std::numeric_limits<std::uint16_t>::max();

// Keeps the code of a failure in last_io_error; success leaves it alone, so a later
// successful transfer on another stream cannot hide the reason of an earlier failure.
bool succeeded(std::uint16_t code) {
  if (code != io_code::ok) last_io_error = code;
  return code == io_code::ok;
}

class FileByteSource final : public ByteSource {
 public:
  FileByteSource(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}
  // The result is dropped: a failed close loses nothing that was read.
  ~FileByteSource() override { fs_.close(file_); }

  bool read(char* buffer, std::size_t capacity, std::size_t& got) override {
    std::uint16_t done = 0;
    const auto count = static_cast<std::uint16_t>(std::min(capacity, kMaxTransfer));
    const std::uint16_t code = fs_.read(file_, buffer, count, done);
    // Set on failure too, so it tells how much arrived before the error. With a true result and a
    // capacity above 0, 0 means the end of the file.
    got = done;
    return succeeded(code);
  }

 private:
  FileSystem& fs_;
  FileHandle file_;
};

class FileByteSink final : public ByteSink {
 public:
  FileByteSink(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}
  // The result is lost here apart from the code in last_io_error, so a caller that must know
  // whether its data was kept calls close() itself first.
  ~FileByteSink() override { close(); }

  bool write(const char* bytes, std::size_t count) override {
    // 150000 bytes go out as 65535, 65535 and 18930. When a piece fails, the pieces before it stay
    // in the file.
    while (count > 0) {
      const auto piece = static_cast<std::uint16_t>(std::min(count, kMaxTransfer));
      std::uint16_t done = 0;
      std::uint16_t code =
          file_.is_open() ? fs_.write(file_, bytes, piece, done) : io_code::invalid_handle;
      // A short write comes with code 0, so it has to be turned into an error here or the missing
      // bytes would go unnoticed.
      if (code == io_code::ok && done != piece) code = io_code::disk_full;
      if (!succeeded(code)) return false;
      bytes += piece;
      count -= piece;
    }
    return true;
  }

  bool close() override {
    if (!file_.is_open()) return true;
    const std::uint16_t code = fs_.close(file_);
    // Forgotten even when the close failed, since the handle is gone either way and its number may
    // soon belong to another file. It also makes a second close() harmless and lets write() answer
    // invalid_handle.
    file_ = FileHandle();
    return succeeded(code);
  }

 private:
  FileSystem& fs_;
  FileHandle file_;
};

}  // namespace

std::unique_ptr<ByteSource> open_byte_source(FileSystem& fs, std::string_view name,
                                             std::uint16_t& code) {
  FileHandle file;
  code = fs.open(name, OpenAccess::read, file);
  if (code != io_code::ok) return nullptr;
  return std::make_unique<FileByteSource>(fs, file);
}

std::unique_ptr<ByteSource> open_input_stream(FileSystem& fs, std::string_view name,
                                              std::uint16_t& code, bool* regular) {
  FileHandle file;
  EntryType type = EntryType::other;
  code = fs.open_stream(name, file, type);
  if (code != io_code::ok) return nullptr;
  // Written only on success; after a failure the caller's value is unchanged.
  if (regular != nullptr) *regular = type == EntryType::regular;
  return std::make_unique<FileByteSource>(fs, file);
}

std::unique_ptr<ByteSink> open_output_stream(FileSystem& fs, std::string_view name,
                                             std::uint16_t& code) {
  FileHandle file;
  EntryType type = EntryType::other;
  code = fs.open_output_stream(name, file, type);
  if (code != io_code::ok) return nullptr;
  return std::make_unique<FileByteSink>(fs, file);
}

std::unique_ptr<ByteSource> byte_source_over(FileSystem& fs, FileHandle file) {
  return std::make_unique<FileByteSource>(fs, file);
}

std::unique_ptr<ByteSink> byte_sink_over(FileSystem& fs, FileHandle file) {
  return std::make_unique<FileByteSink>(fs, file);
}

std::unique_ptr<ByteSink> create_byte_sink(FileSystem& fs, std::string_view name,
                                           std::uint16_t& code) {
  FileHandle file;
  code = fs.create(name, false, file);
  // create() keeps the content of an existing file. Without this cut, writing 10 bytes over a file
  // of 100 would leave the old last 90 in place.
  if (code == io_code::ok) code = fs.truncate(file, 0);
  if (code != io_code::ok) {
    // Open here means that the truncate failed. The code of this close is ignored so that `code`
    // keeps the first cause.
    if (file.is_open()) fs.close(file);
    return nullptr;
  }
  return std::make_unique<FileByteSink>(fs, file);
}

bool same_file(FileSystem& fs, std::string_view a, std::string_view b) {
  FileStat first;
  FileStat second;
  // A name that cannot be looked up makes the answer false, so two missing names are not the same
  // file. Inode numbers are unique only within one device, hence both comparisons.
  return fs.stat(a, first) == io_code::ok && fs.stat(b, second) == io_code::ok &&
         first.device == second.device && first.inode == second.inode;
}

bool read_whole_file(FileSystem& fs, std::string_view name, std::string& bytes,
                     std::uint16_t& code) {
  bytes.clear();
  const std::unique_ptr<ByteSource> source = open_byte_source(fs, name, code);
  if (!source) return false;
  std::string block(kMaxTransfer, '\0');
  // The append runs after the checks in the body, so only the bytes of a successful read are
  // added. A file of 100000 bytes takes reads of 65535, 34465 and 0. After a failure `bytes` holds
  // the blocks read before it.
  for (std::size_t got = 0;; bytes.append(block.data(), got)) {
    if (!source->read(block.data(), block.size(), got)) {
      code = last_io_error;
      return false;
    }
    if (got == 0) return true;
  }
}

}  // namespace pellmor
