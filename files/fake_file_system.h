#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "files/posix_file_system.h"

namespace pellmor {

enum class FsOp {
  open,
  create,
  read,
  write,
  seek,
  truncate,
  size,
  close,
  stat,
  list_dir,
  rename,
  unlink,
  mkdir,
  make_unique,
  watch,  // watch_dir, read_dir_changes and watch_file_too
  lock,
  set_mode,
  open_dir,  // open_dir; close_dir is counted as a close
};
inline constexpr std::size_t fs_op_count = static_cast<std::size_t>(FsOp::open_dir) + 1;

// Name of an operation, for reports.
const char* fs_op_name(FsOp op);

// A FileSystem for tests and benchmarks: it passes every call to a real PosixFileSystem
// (or to the file system it is given, a MemoryFileSystem for instance), counts the calls
// per operation, and can be told to fail calls or to run an action just before a call
// (to make a file vanish between two calls, for instance).
class FakeFileSystem : public FileSystem {
 public:
  FakeFileSystem() : real_(own_) {}
  // Passes the calls to `backing`, which must outlive this object.
  explicit FakeFileSystem(FileSystem& backing) : real_(backing) {}
  FakeFileSystem(const FakeFileSystem&) = delete;
  FakeFileSystem& operator=(const FakeFileSystem&) = delete;

  // The next `times` calls of `op` fail with `code` without reaching the system. A failed
  // close still releases the handle, as close does on Linux.
  void fail(FsOp op, int times, std::uint16_t code);
  // The next `times` writes transfer at most `max_bytes` and report no error, as a write
  // does when the disk fills up.
  void short_writes(int times, std::uint16_t max_bytes);
  // Runs `action` once, right before the next call of `op`.
  void before_next(FsOp op, std::function<void()> action);

  int calls(FsOp op) const { return calls_[index(op)]; }
  int total_calls() const;
  void reset_counts() { calls_.fill(0); }

  std::uint16_t open_dir(std::string_view name, DirHandle& out) override;
  void close_dir(DirHandle dir) override;
  std::uint16_t open_at(DirHandle dir, std::string_view name, OpenAccess access,
                        FileHandle& out) override;
  // Counted and failed as an open.
  std::uint16_t open_stream(std::string_view name, FileHandle& out, EntryType& type) override;
  // Counted and failed as an open.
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
  // Counted and failed as a stat: to a caller both are one look at a name.
  std::uint16_t lstat_at(DirHandle dir, std::string_view name, FileStat& out) override;
  // Counted and failed as a stat.
  std::uint16_t read_link(std::string_view name, std::string& target) override;
  std::uint16_t list_dir_at(DirHandle dir, std::string_view name,
                            const std::function<bool(const DirEntry&)>& visit) override;
  std::uint16_t rename_no_replace_at(DirHandle dir, std::string_view from,
                                     std::string_view to) override;
  std::uint16_t unlink_at(DirHandle dir, std::string_view name) override;
  std::uint16_t mkdir(std::string_view name) override;
  std::uint16_t make_unique_file_at(DirHandle dir, std::string_view prefix, std::string& name,
                                    FileHandle& out) override;
  std::uint16_t watch_dir_at(DirHandle dir, std::string_view name, DirWatch& out) override;
  std::uint16_t read_dir_changes(DirWatch watch,
                                 const std::function<void(std::string_view)>& changed,
                                 bool& complete) override;
  void unwatch(DirWatch watch) override;
  std::uint16_t watch_file_too(DirWatch& watch, std::string_view name) override;
  // The real system's error number, unless the latest failure was an injected one (which
  // has none).
  int last_failure_errno() const override;
  std::uint16_t lock_exclusive(FileHandle file) override;
  // Counted and failed as a rename.
  std::uint16_t rename_replacing(std::string_view from, std::string_view to) override;
  std::uint16_t set_mode(FileHandle file, std::uint32_t mode) override;

 private:
  struct Fault {
    int times = 0;
    std::uint16_t code = 0;
  };
  static std::size_t index(FsOp op) { return static_cast<std::size_t>(op); }
  // Counts the call and runs its action; true (with the code) when the call must fail.
  bool injected(FsOp op, std::uint16_t& code);
  // Notes a failure of the real system; returns `code`.
  std::uint16_t passed(std::uint16_t code);

  PosixFileSystem own_;
  FileSystem& real_;
  std::array<int, fs_op_count> calls_{};
  std::array<Fault, fs_op_count> faults_{};
  std::array<std::function<void()>, fs_op_count> actions_{};
  int short_writes_left_ = 0;
  std::uint16_t short_write_max_ = 0;
  bool failure_injected_ = false;
};

}  // namespace pellmor
