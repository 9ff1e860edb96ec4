// A FileSystem that passes every call on and keeps the code of the last failed
// transfer, so a failed read, write or close of a list can be told in the system's
// own words after the stream over it has only said "failed".
#pragma once

#include <cstdint>

#include "files/file_system.h"

namespace pellmor {

class FailureRecordingFileSystem final : public FileSystem {
 public:
  explicit FailureRecordingFileSystem(FileSystem& inner) : inner_(inner) {}

  // The code of the last read, write or close that failed since the last forget();
  // 101 for a write that transferred less than it was given; 0 when none failed.
  std::uint16_t last_failure() const { return last_failure_; }
  void forget() { last_failure_ = 0; }

  std::uint16_t open(std::string_view name, OpenAccess access, FileHandle& out) override {
    return inner_.open(name, access, out);
  }
  std::uint16_t create(std::string_view name, bool exclusive, FileHandle& out) override {
    return inner_.create(name, exclusive, out);
  }
  std::uint16_t read(FileHandle file, void* dest, std::uint16_t count,
                     std::uint16_t& done) override;
  std::uint16_t write(FileHandle file, const void* src, std::uint16_t count,
                      std::uint16_t& done) override;
  std::uint16_t seek(FileHandle file, std::int32_t pos) override { return inner_.seek(file, pos); }
  std::uint16_t truncate(FileHandle file, std::int64_t size) override {
    return inner_.truncate(file, size);
  }
  std::uint16_t size(FileHandle file, std::int64_t& out) override { return inner_.size(file, out); }
  std::uint16_t close(FileHandle file) override;
  std::uint16_t stat(std::string_view name, FileStat& out) override {
    return inner_.stat(name, out);
  }
  std::uint16_t list_dir(std::string_view dir,
                         const std::function<bool(const DirEntry&)>& visit) override {
    return inner_.list_dir(dir, visit);
  }
  std::uint16_t rename_no_replace(std::string_view from, std::string_view to) override {
    return inner_.rename_no_replace(from, to);
  }
  std::uint16_t unlink(std::string_view name) override { return inner_.unlink(name); }
  std::uint16_t mkdir(std::string_view name) override { return inner_.mkdir(name); }
  std::uint16_t make_unique_file(std::string_view prefix, std::string& name,
                                 FileHandle& out) override {
    return inner_.make_unique_file(prefix, name, out);
  }

 private:
  std::uint16_t noted(std::uint16_t code) {
    if (code != 0) last_failure_ = code;
    return code;
  }

  FileSystem& inner_;
  std::uint16_t last_failure_ = 0;
};

}  // namespace pellmor
