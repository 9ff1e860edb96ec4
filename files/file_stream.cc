#include "files/file_stream.h"

#include <algorithm>
#include <limits>

#include "files/file_system.h"
#include "files/io_error.h"

namespace pellmor {

namespace {

constexpr std::size_t kMaxTransfer = std::numeric_limits<std::uint16_t>::max();

class FileByteSource final : public ByteSource {
 public:
  FileByteSource(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}
  ~FileByteSource() override { fs_.close(file_); }

  bool read(char* buffer, std::size_t capacity, std::size_t& got) override {
    std::uint16_t done = 0;
    const auto count = static_cast<std::uint16_t>(std::min(capacity, kMaxTransfer));
    const bool ok = fs_.read(file_, buffer, count, done) == io_code::ok;
    got = done;
    return ok;
  }

 private:
  FileSystem& fs_;
  FileHandle file_;
};

class FileByteSink final : public ByteSink {
 public:
  FileByteSink(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}
  ~FileByteSink() override { close(); }

  bool write(const char* bytes, std::size_t count) override {
    while (count > 0) {
      const auto piece = static_cast<std::uint16_t>(std::min(count, kMaxTransfer));
      std::uint16_t done = 0;
      if (!file_.is_open() || fs_.write(file_, bytes, piece, done) != io_code::ok ||
          done != piece) {
        return false;
      }
      bytes += piece;
      count -= piece;
    }
    return true;
  }

  bool close() override {
    if (!file_.is_open()) return true;
    const bool ok = fs_.close(file_) == io_code::ok;
    file_ = FileHandle();
    return ok;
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

std::unique_ptr<ByteSink> create_byte_sink(FileSystem& fs, std::string_view name,
                                           std::uint16_t& code) {
  FileHandle file;
  code = fs.create(name, false, file);
  if (code == io_code::ok) code = fs.truncate(file, 0);
  if (code != io_code::ok) {
    if (file.is_open()) fs.close(file);
    return nullptr;
  }
  return std::make_unique<FileByteSink>(fs, file);
}

bool same_file(FileSystem& fs, std::string_view a, std::string_view b) {
  FileStat first;
  FileStat second;
  return fs.stat(a, first) == io_code::ok && fs.stat(b, second) == io_code::ok &&
         first.device == second.device && first.inode == second.inode;
}

}  // namespace pellmor
