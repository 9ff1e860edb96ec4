#include "files/buffered_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "files/io_error.h"
#include "files/io_state.h"
#include "files/name_lookup.h"

namespace pellmor {

BufferedFile::BufferedFile(FileSystem& fs, std::uint16_t buffer_size)
    : fs_(fs),
      window_buffer_(std::make_unique_for_overwrite<char[]>(buffer_size)),
      window_capacity_(buffer_size) {}

BufferedFile::~BufferedFile() {
  // When even the write-back fails, the bytes are lost whatever happens; the handle must
  // not outlive the object.
  if (is_open_ && !close_file() && os_file_.is_open()) close_os_file(fs_, os_file_);
}

bool BufferedFile::open_file(std::string_view name, std::uint8_t open_mode) {
  if (window_capacity_ == 0) return false;
  if (is_open_ && !close_file()) return false;

  bool ok = false;
  std::string actual = find_file_name(fs_, name, dir_);
  if (actual.empty()) {
    // Created empty and kept open for reading and writing (never truncating: another
    // program may have made it meanwhile).
    os_file_.name.assign(name);
    last_io_error = fs_.create_at(dir_, name, false, os_file_.handle);
    ok = last_io_error == io_code::ok;
  } else {
    os_file_.name = std::move(actual);
    ok = open_retry(fs_, os_file_, open_mode, dir_);
  }
  reset_window(ok, false);
  return ok;
}

void BufferedFile::reset_window(bool opened, bool created_empty) {
  is_open_ = opened;
  cur_pos_ = 0;
  window_start_ = 0;
  valid_count_ = 0;
  is_dirty_ = false;
  write_lost_ = false;
  os_pos_ = opened ? 0 : -1;
  // A file this object has just created is empty: no need to ask the system.
  known_size_ = created_empty ? 0 : file_size();
}

bool BufferedFile::open_new_file(std::string_view dir, std::string& name,
                                 std::string_view name_start) {
  name.clear();
  if (window_capacity_ == 0) return false;
  if (is_open_ && !close_file()) return false;
  std::string prefix(dir);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  prefix += name_start;
  last_io_error = fs_.make_unique_file_at(dir_, prefix, os_file_.name, os_file_.handle);
  const bool ok = last_io_error == io_code::ok;
  if (ok) name = os_file_.name;
  reset_window(ok, ok);
  return ok;
}

bool BufferedFile::close_file() {
  if (is_dirty_ && !flush_buffer()) return false;
  if (!os_file_.is_open()) return false;
  const bool ok = close_os_file(fs_, os_file_) == io_code::ok;
  os_pos_ = -1;
  // The system has released the handle either way; a failed close means data may not have
  // reached the disk.
  is_open_ = false;
  if (!ok) write_lost_ = true;
  return ok;
}

bool BufferedFile::seek_to(std::int32_t pos) {
  bool ok = is_open_;
  // 64-bit sums: window_start near the 32-bit limit must not wrap.
  const std::int64_t start = window_start_;
  const std::int64_t offset = std::int64_t{pos} - start;
  if (offset >= 0 && offset < valid_count_) {
    cur_pos_ = pos;  // A: inside the window
  } else if (offset >= 0 && offset < std::int64_t{window_capacity_} - 1 && pos >= known_size_ &&
             start + valid_count_ >= known_size_) {
    // B: past the end of the file, inside the buffer, and the window holds everything up to
    // that end. The window grows over the gap, which is zero bytes in the file once written
    // back. (A window that ends before the end of the file would cover bytes of the file
    // with zeros: it moves instead.)
    cur_pos_ = pos;
    if (offset > valid_count_) {
      std::memset(window_buffer_.get() + valid_count_, 0,
                  static_cast<std::size_t>(offset - valid_count_));
      valid_count_ = static_cast<std::uint16_t>(offset);
    }
  } else {
    // C: anywhere else; the window moves there, empty.
    if (is_dirty_ && valid_count_ > 0) ok = flush_buffer();
    window_start_ = pos;
    cur_pos_ = pos;
    valid_count_ = 0;
  }
  return ok;
}

bool BufferedFile::read_block(void* dest, std::uint16_t count, std::uint16_t& done) {
  auto* bytes = static_cast<char*>(dest);
  done = 0;
  bool ok = seek_to(cur_pos_);
  while (done < count && ok) {
    if (valid_count_ == 0) {
      ok = load_buffer();
      // No bytes although the position is inside the file as known: the file became
      // shorter on the disk, which ends the read like the end of the file.
      if (!ok || valid_count_ == 0) break;
    }
    const std::int64_t offset = std::int64_t{cur_pos_} - window_start_;
    const auto n =
        static_cast<std::uint16_t>(std::min<std::int64_t>(count - done, valid_count_ - offset));
    std::memcpy(bytes + done, window_buffer_.get() + offset, n);
    done = static_cast<std::uint16_t>(done + n);
    ok = seek_to(static_cast<std::int32_t>(cur_pos_ + n));
    if (cur_pos_ >= known_size_) break;  // end of the file
  }
  return ok;
}

bool BufferedFile::write_block(const void* src, std::uint16_t count) {
  const auto* bytes = static_cast<const char*>(src);
  std::uint16_t done = 0;
  bool ok = is_open_;
  while (done < count && ok) {
    const std::int64_t offset = std::int64_t{cur_pos_} - window_start_;
    std::int64_t n = count - done;
    if (cur_pos_ >= known_size_) {
      // At or past the end of the file: nothing to read, the window just grows.
      valid_count_ = static_cast<std::uint16_t>(std::max<std::int64_t>(
          valid_count_, std::min<std::int64_t>(window_capacity_, offset + n)));
    }
    n = std::min<std::int64_t>(n, valid_count_ - offset);
    if (n > 0) {
      std::memcpy(window_buffer_.get() + offset, bytes + done, static_cast<std::size_t>(n));
      done = static_cast<std::uint16_t>(done + n);
      is_dirty_ = true;
    }
    ok = seek_to(static_cast<std::int32_t>(cur_pos_ + n));
    if (ok && valid_count_ == 0) {
      // The window has moved. When the rest fills only part of it, its old content is
      // read first; when the rest covers it whole, there is nothing to keep.
      const int rest = count - done;
      if (rest < window_capacity_) {
        ok = load_buffer();
        if (ok && valid_count_ == 0 && cur_pos_ < known_size_) {
          // The disk holds less than known (a failed write-back raised known_size, or
          // the file shrank): write over the missing part as past the end.
          valid_count_ = static_cast<std::uint16_t>(std::min(rest, window_capacity_));
          std::memset(window_buffer_.get(), 0, valid_count_);
        }
      } else {
        valid_count_ = static_cast<std::uint16_t>(window_capacity_);
      }
    }
  }
  if (!ok && count > 0) write_lost_ = true;
  return ok;
}

bool BufferedFile::move_os_position(std::int64_t pos) {
  // The system's position is known after every transfer: a seek to where it already is
  // would change nothing. (-1 marks it unknown, so a negative position is always asked
  // of the system, which refuses it.)
  if (pos >= 0 && pos == os_pos_ && os_file_.is_open()) return true;
  const bool ok = seek_file(fs_, os_file_, static_cast<std::int32_t>(pos));
  os_pos_ = ok ? pos : -1;
  return ok;
}

bool BufferedFile::flush_buffer() {
  bool ok = move_os_position(window_start_);
  if (ok) ok = write_retry(fs_, os_file_, window_buffer_.get(), valid_count_);
  os_pos_ = ok ? std::int64_t{window_start_} + valid_count_ : -1;
  // Raised even when the write failed, so that the bytes count as the file's from now on.
  const std::int64_t end = std::int64_t{window_start_} + valid_count_;
  if (end > known_size_) {
    known_size_ = static_cast<std::int32_t>(
        std::min<std::int64_t>(end, std::numeric_limits<std::int32_t>::max()));
  }
  if (ok) {
    is_dirty_ = false;
  } else if (is_dirty_) {
    write_lost_ = true;
  }
  return ok;
}

bool BufferedFile::load_buffer() {
  if (is_dirty_) flush_buffer();  // a failure is recorded in write_lost_
  if (!move_os_position(window_start_)) return false;
  if (file_size() > window_start_) {
    std::uint16_t done = 0;
    const bool ok = read_retry(fs_, os_file_, window_buffer_.get(),
                               static_cast<std::uint16_t>(window_capacity_), done);
    valid_count_ = ok ? done : 0;
    os_pos_ = ok ? std::int64_t{window_start_} + done : -1;
    return ok;
  }
  valid_count_ = 0;
  return true;
}

std::int32_t BufferedFile::file_size() {
  if (!is_open_) return 0;
  std::int64_t size = 0;
  if (fs_.size(os_file_.handle, size) != io_code::ok) return 0;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t BufferedFile::file_pos() { return cur_pos_; }

}  // namespace pellmor
