// A file system held in memory, for tests and fuzz targets that must not touch the disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace pellmor {

// Regular files and directories under one root, with the behaviour of a POSIX file system
// as PosixFileSystem shows it: names are '/'-separated and compared exactly, relative
// names start at the root (the current directory) or at an opened directory (".." does not
// lead out of that one), "." and ".." are understood, an
// unlinked file stays readable through the handles still open on it, renames never
// replace, and change reports of directories are given. There are no links, devices or
// permission checks (modes are kept and told). Errors carry the codes and error numbers
// PosixFileSystem gives for the same failure.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // For setting up and checking tests: writes `bytes` as the whole file `name`, creating
  // it and its missing directories; false when a part of the path is no directory.
  bool put_file(std::string_view name, std::string_view bytes);
  // The bytes of the regular file `name`, or nothing when there is none.
  std::optional<std::string> file_bytes(std::string_view name);
  // Creates the directory and every missing one above it; false when a part is a file.
  bool make_dirs(std::string_view path);
  // The names in the directory, in order; empty when it is none.
  std::vector<std::string> names(std::string_view dir);
  // The time, in seconds since the epoch, that files get as their modification time
  // (the time of construction until set).
  void set_time(std::int64_t seconds) { now_ = seconds; }
  // How many handles and watches are open: 0 after a run that closed everything.
  std::size_t open_handles() const { return files_.size() + watches_.size() + dirs_.size(); }

  std::uint16_t open_dir(std::string_view name, DirHandle& out) override;
  void close_dir(DirHandle dir) override;
  std::uint16_t open_at(DirHandle dir, std::string_view name, OpenAccess access,
                        FileHandle& out) override;
  // An existing regular file, written from its start.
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
  int last_failure_errno() const override { return failure_errno_; }
  // Granted at once, or refused (EDEADLK) while another handle holds it: in one thread
  // waiting would never end.
  std::uint16_t lock_exclusive(FileHandle file) override;
  std::uint16_t rename_replacing(std::string_view from, std::string_view to) override;
  std::uint16_t set_mode(FileHandle file, std::uint32_t mode) override;

 private:
  struct Node;
  using NodePtr = std::shared_ptr<Node>;
  struct OpenFile {
    NodePtr node;
    std::int64_t pos = 0;
    bool can_read = false;
    bool can_write = false;
  };
  struct Watch {
    std::weak_ptr<Node> dir;
    std::vector<std::string> changed;
    bool complete = true;
  };
  // Where a name leads: the directory that holds its last part, that part, and the node
  // (null when there is none).
  struct Place {
    NodePtr parent;
    std::string leaf;
    NodePtr node;
    std::vector<NodePtr> chain;  // the directories walked, the root to `parent`
  };

  // Walks `name` from `dir` (the root when none, or when the name is absolute); 0 when
  // every directory above the last part exists (the last part itself may be missing), else
  // the code of the failure.
  std::uint16_t locate(DirHandle dir, std::string_view name, Place& out);
  std::uint16_t locate(std::string_view name, Place& out) { return locate(DirHandle(), name, out); }
  // Keeps the system's error number of a failure and gives its code.
  std::uint16_t failed(int err);
  std::uint16_t move(DirHandle dir, std::string_view from, std::string_view to, bool replace);
  NodePtr new_node(bool directory);
  int new_handle();
  OpenFile* handle(FileHandle file);
  std::uint16_t open_node(const NodePtr& node, bool read, bool write, FileHandle& out);
  // Reports a change of `name` in `dir` to the watches of that directory.
  void changed(const NodePtr& dir, const std::string& name);
  // The watches of `dir` and of every directory below it lose track (it was moved).
  void moved(const NodePtr& dir);

  NodePtr root_;
  std::map<int, OpenFile> files_;
  std::map<int, Watch> watches_;
  std::map<int, NodePtr> dirs_;  // the opened directories
  int next_handle_ = 3;
  std::uint64_t next_inode_ = 1;
  std::uint32_t unique_state_ = 1;
  std::int64_t now_;
  int failure_errno_ = 0;
};

}  // namespace pellmor
