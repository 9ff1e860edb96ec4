#pragma once

#include <string>

#include "files/file_system.h"

namespace pellmor {

// The file system of a POSIX system (Linux first). Names with a zero byte in them are
// refused (they would name some other file once cut at the zero).
class PosixFileSystem : public FileSystem {
 public:
  std::uint16_t open_dir(std::string_view name, DirHandle& out) override;
  void close_dir(DirHandle dir) override;
  std::uint16_t open_at(DirHandle dir, std::string_view name, OpenAccess access,
                        FileHandle& out) override;
  std::uint16_t open_stream(std::string_view name, FileHandle& out, EntryType& type) override;
  std::uint16_t open_output_stream(std::string_view name, FileHandle& out,
                                   EntryType& type) override;
  std::uint16_t create_at(DirHandle dir, std::string_view name, bool exclusive,
                          FileHandle& out) override;
  std::uint16_t read(FileHandle file, void* dest, std::uint16_t count,
                     std::uint16_t& done) override;
  std::uint16_t write(FileHandle file, const void* src, std::uint16_t count,
                      std::uint16_t& done) override;
  std::uint16_t seek(FileHandle file, std::int32_t pos) override;
  std::uint16_t truncate(FileHandle file, std::int64_t size) override;
  std::uint16_t size(FileHandle file, std::int64_t& out) override;
  std::uint16_t close(FileHandle file) override;
  std::uint16_t stat_at(DirHandle dir, std::string_view name, FileStat& out) override;
  std::uint16_t lstat_at(DirHandle dir, std::string_view name, FileStat& out) override;
  std::uint16_t read_link(std::string_view name, std::string& target) override;
  std::uint16_t list_dir_at(DirHandle dir, std::string_view name,
                            const std::function<bool(const DirEntry&)>& visit) override;
  std::uint16_t rename_no_replace_at(DirHandle dir, std::string_view from,
                                     std::string_view to) override;
  std::uint16_t unlink_at(DirHandle dir, std::string_view name) override;
  std::uint16_t mkdir(std::string_view name) override;
  std::uint16_t make_unique_file_at(DirHandle dir, std::string_view prefix, std::string& name,
                                    FileHandle& out) override;
  // Through inotify; an opened directory is watched through its handle (/proc/self/fd), so
  // the watch is on that directory whatever its path leads to meanwhile.
  std::uint16_t watch_dir_at(DirHandle dir, std::string_view name, DirWatch& out) override;
  std::uint16_t read_dir_changes(DirWatch watch,
                                 const std::function<void(std::string_view)>& changed,
                                 bool& complete) override;
  void unwatch(DirWatch watch) override;
  std::uint16_t watch_file_too(DirWatch& watch, std::string_view name) override;
  int last_failure_errno() const override { return failure_errno_; }
  // Through flock: one lock per open file, so two handles of one program exclude each
  // other as two programs do, and closing another handle of the file keeps it.
  std::uint16_t lock_exclusive(FileHandle file) override;
  std::uint16_t rename_replacing(std::string_view from, std::string_view to) override;
  std::uint16_t set_mode(FileHandle file, std::uint32_t mode) override;

 private:
  // Remembers `err` as the cause of the latest failure and returns its DOS-numbered code.
  std::uint16_t failed(int err);
  std::uint16_t last_errno();  // failed(errno)
  std::uint16_t bad_name();    // a name with a zero byte
  std::uint16_t keep_regular_file(int fd, FileHandle& out);

  int failure_errno_ = 0;
  // Unique names: this process's number, then a serial counted on from a random start.
  bool serial_started_ = false;
  std::uint32_t serial_ = 0;
  std::string process_;
};

}  // namespace pellmor
