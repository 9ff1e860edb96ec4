#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pellmor {

// An open file of the operating system. fd < 0 means "not open".
struct FileHandle {
  int fd = -1;
  bool is_open() const { return fd >= 0; }
};

enum class OpenAccess { read, write, read_write };

// What a name is. `unknown` comes only from directory listings and lstat (a symbolic link,
// or a file system that does not tell the type): stat the name to learn what it leads to.
enum class EntryType { regular, directory, other, unknown };

struct FileStat {
  EntryType type = EntryType::other;
  std::int64_t size = 0;
  std::int64_t mtime = 0;  // seconds since the epoch
  // The times of the last change of the content and of the file's state (content, name,
  // permissions), in nanoseconds since the epoch; 0 when the system does not tell them.
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::uint64_t device = 0;  // with `inode`, tells whether two names lead to one file
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // permission bits (07777)
  // How many names lead to it: 0 once it was removed while still open (a directory
  // looked up as "." through its handle, say).
  std::uint64_t links = 1;
};

// A running report of a directory's changes (and of one file's, see watch_file_too).
// fd < 0 means "none"; the ids tell the system's reports of the two apart.
struct DirWatch {
  int fd = -1;
  int dir_id = -1;
  int file_id = -1;
  bool is_open() const { return fd >= 0; }
};

// A directory opened once: names given with it are looked up inside that directory, wherever
// its path leads later (a symbolic link re-pointed, the directory renamed), so a program that
// works in one directory cannot be moved to another halfway. fd < 0 means "none": names are
// then looked up as given, relative to the current directory.
struct DirHandle {
  int fd = -1;
  bool is_open() const { return fd >= 0; }
};

struct DirEntry {
  std::string_view name;
  EntryType type;
};

// Every call that the file services make to the operating system goes through this
// interface, so tests can make any call fail and benchmarks can count the calls.
// Every method returns a DOS-numbered code (see io_error.h): 0 on success.
//
// The calls on names come in one form, relative to a directory handle (the `_at` calls); a
// handle that is not open means the current directory, and the calls without `_at` are
// those with no handle. An absolute name is absolute with any handle.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens the directory `name` ("" is the current directory) for the `_at` calls. Symbolic
  // links are followed once, now. A system without directory handles answers
  // not_supported, and its callers use names.
  virtual std::uint16_t open_dir(std::string_view name, DirHandle& out);
  // Releases the handle (a handle that is not open is ignored).
  virtual void close_dir(DirHandle dir);

  // Opens an existing regular file (never creates one). Symbolic links are followed;
  // anything that is not a regular file is refused with code 5.
  virtual std::uint16_t open_at(DirHandle dir, std::string_view name, OpenAccess access,
                                FileHandle& out) = 0;
  std::uint16_t open(std::string_view name, OpenAccess access, FileHandle& out) {
    return open_at(DirHandle(), name, access, out);
  }
  // Opens a file to be read once from its start: a regular file, a pipe, a FIFO or a
  // character device ("-" is standard input); a directory is refused. `type` tells whether
  // it is a regular file, which can be opened and read again. A FIFO is opened once a
  // writer has opened it too, as any reader of a FIFO waits (a device or a directory never
  // makes the open wait). Without its own way, a file system opens regular files only (open
  // for reading).
  virtual std::uint16_t open_stream(std::string_view name, FileHandle& out, EntryType& type);
  // The same for writing: an existing pipe, FIFO, character device or file, written from its
  // start ("-" is standard output); never created, never emptied; a directory is refused. A
  // FIFO without a reader is refused rather than waited for. A system without streams
  // answers not_supported.
  virtual std::uint16_t open_output_stream(std::string_view name, FileHandle& out, EntryType& type);
  // Opens the file for reading and writing, creating it empty when missing; never
  // truncates. With `exclusive`, an existing name is refused with code 5.
  virtual std::uint16_t create_at(DirHandle dir, std::string_view name, bool exclusive,
                                  FileHandle& out) = 0;
  std::uint16_t create(std::string_view name, bool exclusive, FileHandle& out) {
    return create_at(DirHandle(), name, exclusive, out);
  }
  // Reads up to `count` bytes at the file position; `done` < count only at the end of the
  // file or when an error stopped the transfer.
  virtual std::uint16_t read(FileHandle file, void* dest, std::uint16_t count,
                             std::uint16_t& done) = 0;
  // Writes `count` bytes at the file position; `done` tells how many reached the file
  // (fewer with code 0 is a short write, as on a full disk).
  virtual std::uint16_t write(FileHandle file, const void* src, std::uint16_t count,
                              std::uint16_t& done) = 0;
  // Sets the file position (from the start of the file).
  virtual std::uint16_t seek(FileHandle file, std::int32_t pos) = 0;
  // Cuts or extends the open file to `size` bytes (for files that are replaced whole).
  virtual std::uint16_t truncate(FileHandle file, std::int64_t size) = 0;
  // The size of the open file now.
  virtual std::uint16_t size(FileHandle file, std::int64_t& out) = 0;
  // Releases the handle. The handle is gone afterwards even when the code is not 0 (a
  // failed close reports that data may not have reached the disk).
  virtual std::uint16_t close(FileHandle file) = 0;
  // Looks a name up, following symbolic links.
  virtual std::uint16_t stat_at(DirHandle dir, std::string_view name, FileStat& out) = 0;
  std::uint16_t stat(std::string_view name, FileStat& out) {
    return stat_at(DirHandle(), name, out);
  }
  // Looks a name up without following a symbolic link: a link, dangling or not, is found
  // with the type `unknown`. A system without links answers as stat does.
  virtual std::uint16_t lstat_at(DirHandle dir, std::string_view name, FileStat& out);
  std::uint16_t lstat(std::string_view name, FileStat& out) {
    return lstat_at(DirHandle(), name, out);
  }
  // The text a symbolic link holds (the name it leads to, relative to the link's directory
  // unless it begins with '/'). A system without links answers not_supported.
  virtual std::uint16_t read_link(std::string_view name, std::string& target);
  // Calls `visit` for every entry of the directory `name` ("" is `dir` itself) except "."
  // and ".."; `visit` returns false to stop early.
  virtual std::uint16_t list_dir_at(DirHandle dir, std::string_view name,
                                    const std::function<bool(const DirEntry&)>& visit) = 0;
  std::uint16_t list_dir(std::string_view name, const std::function<bool(const DirEntry&)>& visit) {
    return list_dir_at(DirHandle(), name, visit);
  }
  // Renames `from` to `to`, both in `dir`; an existing `to` is never replaced (code 5).
  virtual std::uint16_t rename_no_replace_at(DirHandle dir, std::string_view from,
                                             std::string_view to) = 0;
  std::uint16_t rename_no_replace(std::string_view from, std::string_view to) {
    return rename_no_replace_at(DirHandle(), from, to);
  }
  virtual std::uint16_t unlink_at(DirHandle dir, std::string_view name) = 0;
  std::uint16_t unlink(std::string_view name) { return unlink_at(DirHandle(), name); }
  virtual std::uint16_t mkdir(std::string_view name) = 0;
  // Creates a new file with a unique generated name that begins with `prefix` (a
  // directory with its final '/', or "", and perhaps the start of a name), opened for
  // reading and writing. `name` receives the whole name. The generated part is decimal
  // digits and '-', so it holds no dot and no letter.
  virtual std::uint16_t make_unique_file_at(DirHandle dir, std::string_view prefix,
                                            std::string& name, FileHandle& out) = 0;
  std::uint16_t make_unique_file(std::string_view prefix, std::string& name, FileHandle& out) {
    return make_unique_file_at(DirHandle(), prefix, name, out);
  }

  // Change reports of a directory, so that a caller which read it once can follow it
  // instead of reading it again. A system without them answers every call with
  // not_supported, and callers read the directory each time.
  //
  // Starts reporting the names of the directory `name` ("" is `dir` itself) that are
  // created, deleted or renamed from now on.
  virtual std::uint16_t watch_dir_at(DirHandle dir, std::string_view name, DirWatch& out);
  std::uint16_t watch_dir(std::string_view name, DirWatch& out) {
    return watch_dir_at(DirHandle(), name, out);
  }
  // Calls `changed` for every name reported since the watch began or the last call (a
  // name may come more than once). `complete` is false when reports were lost or the
  // directory itself was removed or moved: the caller must read it again.
  virtual std::uint16_t read_dir_changes(DirWatch watch,
                                         const std::function<void(std::string_view)>& changed,
                                         bool& complete);
  virtual void unwatch(DirWatch watch);
  // Adds to `watch` the reports of every change to the regular file `name`: its bytes, its
  // state (times, permissions, links: a delete or a rename over it), its name. They reach
  // read_dir_changes as an empty name, and so does any loss of reports. not_supported when
  // the system cannot, or `name` is not a regular file (a link is refused: what it leads
  // to may change without a report).
  virtual std::uint16_t watch_file_too(DirWatch& watch, std::string_view name);

  // The system's error number behind the latest failed call (0 when there is none or the
  // system gave none), so that a report can name the real cause where one DOS code stands
  // for several (5 is a directory, a refusal, a read-only disk, a taken name, ...).
  virtual int last_failure_errno() const { return 0; }

  // Waits until this handle holds the file's exclusive lock, which other handles of the
  // same file (in this program or another) respect; closing the handle releases it. A
  // system without locks answers not_supported.
  virtual std::uint16_t lock_exclusive(FileHandle file);
  // Renames `from` to `to`, replacing a file that `to` names in one step: a reader of `to`
  // finds the old file or the new one, never neither. A system without it answers
  // not_supported.
  virtual std::uint16_t rename_replacing(std::string_view from, std::string_view to);
  // Sets the permission bits (07777) of the open file; not_supported where there are none.
  virtual std::uint16_t set_mode(FileHandle file, std::uint32_t mode);
};

}  // namespace pellmor
