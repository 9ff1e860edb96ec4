#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "files/file_system.h"
#include "files/file_utils.h"

namespace pellmor {

// Random access to one file at a time through one buffer, the window, that mirrors a
// stretch of the file: reads are served from it, writes gather in it, and it goes back to
// the disk when the position leaves it or the file is closed. Every disk access goes
// through the retrying primitives. Failures are reported only through the flags returned;
// the code of the last primitive is in last_io_error.
//
// The operations are virtual and call one another through the object, so a derived class
// changes the behaviour of all of them at once.
class BufferedFile {
 public:
  // A buffer_size of 0 gives an object that cannot open any file.
  BufferedFile(FileSystem& fs, std::uint16_t buffer_size);
  virtual ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Opens the file (letter case of the last component ignored, as file_exists does),
  // creating it empty when missing; never truncates. A file already open is closed first;
  // when that fails it stays open and nothing else changes.
  virtual bool open_file(std::string_view name, std::uint8_t open_mode);
  // Creates a file under a new unique name in `dir` ("" is the current directory), which
  // nobody else can have opened, and opens it like open_file; `name` receives its name,
  // which begins with `name_start` (the rest is made by the file system). A file already
  // open is closed first.
  virtual bool open_new_file(std::string_view dir, std::string& name,
                             std::string_view name_start = {});
  // Writes a dirty window back and closes the file. When the write-back fails the file
  // stays open; when the system's close fails the file is closed all the same (the handle
  // is gone) and the result is false.
  virtual bool close_file();
  // Copies up to `count` bytes from the current position; fewer (`done`) at the end of the
  // file is no failure.
  virtual bool read_block(void* dest, std::uint16_t count, std::uint16_t& done);
  virtual bool write_block(const void* src, std::uint16_t count);
  virtual bool seek_to(std::int32_t pos);
  virtual bool flush_buffer();
  virtual bool load_buffer();
  // Size of the file on the disk now (bytes only in the window are not counted); 0 when no
  // file is open or the size cannot be had.
  virtual std::int32_t file_size();
  virtual std::int32_t file_pos();

  bool is_open() const { return is_open_; }
  // Names given to the next opens are looked up in `dir` when it is open (relative names
  // only), so they stay in that directory whatever its path leads to meanwhile.
  void set_directory(DirHandle dir) { dir_ = dir; }
  // True when a write-back or a write failed since the file was opened: some bytes given
  // to the object may be missing from the file, so it must not be taken as complete.
  bool write_lost() const { return write_lost_; }

 private:
  // A freshly opened file (or none): an empty window at offset 0, its size as known.
  void reset_window(bool opened, bool created_empty);
  // Sets the system's file position to `pos` unless it is known to be there already.
  bool move_os_position(std::int64_t pos);

  FileSystem& fs_;
  DirHandle dir_;
  OsFile os_file_;
  std::unique_ptr<char[]> window_buffer_;
  std::int32_t window_start_ = 0;
  std::int32_t window_capacity_;
  std::uint16_t valid_count_ = 0;
  std::int32_t known_size_ = 0;
  bool is_dirty_ = false;
  bool is_open_ = false;
  bool write_lost_ = false;
  std::int32_t cur_pos_ = 0;
  std::int64_t os_pos_ = -1;  // the system's file position, -1 when not known
};

}  // namespace pellmor
