/*
 * Streams a list to disk or checks it against the file already there. The first write(), or
 * finish() for an empty list, runs start(), which looks up the name and picks the mode that later
 * calls follow. Once the mode is done, further pieces are ignored and finish() only hands back the
 * stored result.
 */
#include "converter/updated_list.h"

#include <utility>

#include "files/file_stream.h"
#include "files/io_error.h"
#include "files/io_state.h"

namespace pellmor {

UpdatedListWriter::UpdatedListWriter(FileSystem& fs, std::string name)
    : fs_(fs), name_(std::move(name)) {}

UpdatedListWriter::~UpdatedListWriter() { remove_new_file(); }

void UpdatedListWriter::fail(std::uint16_t code) {
  result_.status = UpdateResult::Status::failed;
  result_.code = code;
  // Fetched before remove_new_file() calls the file system again.
  result_.system_errno = fs_.last_failure_errno();
  mode_ = Mode::done;
  remove_new_file();
}

void UpdatedListWriter::remove_new_file() {
  sink_.reset();
  // An empty new_name_ means nothing to remove, so the destructor leaves a renamed list alone.
  if (!new_name_.empty()) fs_.unlink(new_name_);
  new_name_.clear();
}

void UpdatedListWriter::start() {
  FileStat st;
  const std::uint16_t there = fs_.stat(name_, st);
  if (there == io_code::ok) {
    std::uint16_t code = 0;
    existing_ = open_byte_source(fs_, name_, code);
    mode_ = existing_ ? Mode::comparing : Mode::done;
    result_.status = UpdateResult::Status::taken;  // until the bytes are found the same
    return;
  }
  if (there != io_code::file_not_found) return fail(there);

  // Written under a new name in the same directory, then renamed: a reader of the name
  // finds the whole list or nothing.
  const std::size_t slash = name_.rfind('/');
  // "lists/NODELIST.135" gives "lists/.rollcall"; a bare "NODELIST.135" gives ".rollcall".
  const std::string prefix =
      (slash == std::string::npos ? std::string() : name_.substr(0, slash + 1)) + ".rollcall";
  FileHandle file;
  const std::uint16_t code = fs_.make_unique_file(prefix, new_name_, file);
  if (code != io_code::ok) {
    new_name_.clear();
    return fail(code);
  }
  sink_ = byte_sink_over(fs_, file);
  mode_ = Mode::writing;
}

void UpdatedListWriter::write(std::string_view bytes) {
  if (mode_ == Mode::not_started) start();
  if (mode_ == Mode::writing) {
    if (!sink_->write(bytes.data(), bytes.size())) fail(last_io_error);
    return;
  }
  if (mode_ != Mode::comparing) return;
  compared_.resize(bytes.size());
  std::size_t have = 0;
  // One read may give fewer bytes than asked, so it repeats until the piece is filled, the file
  // ends or a read fails.
  while (have < bytes.size()) {
    std::size_t got = 0;
    if (!existing_->read(compared_.data() + have, bytes.size() - have, got) || got == 0) break;
    have += got;
  }
  if (have != bytes.size() || std::string_view(compared_) != bytes) {
    existing_.reset();
    mode_ = Mode::done;  // taken
  }
}

UpdateResult UpdatedListWriter::finish() {
  if (mode_ == Mode::not_started) start();
  if (mode_ == Mode::comparing) {
    // The same bytes so far: the file must end where the list does.
    char extra = 0;
    std::size_t got = 0;
    // A failed read proves nothing about the end, so the status stays taken.
    if (existing_->read(&extra, 1, got) && got == 0) {
      result_.status = UpdateResult::Status::already_there;
    }
    existing_.reset();
  } else if (mode_ == Mode::writing) {
    // Closed before the rename, so a failure reported only at close keeps the list from appearing
    // under its name.
    if (!sink_->close()) {
      fail(last_io_error);
    } else {
      sink_.reset();
      const std::uint16_t code = fs_.rename_no_replace(new_name_, name_);
      if (code != io_code::ok) {
        fail(code);
      } else {
        // The file now belongs to name_; forgetting the old name keeps the destructor from
        // unlinking it.
        new_name_.clear();
      }
    }
  }
  mode_ = Mode::done;
  return result_;
}

}  // namespace pellmor
