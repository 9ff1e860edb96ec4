/*
 * Recognizes this program's temporary message files by name and unlinks one when lstat also shows
 * a regular file that has reached the stale age.
 */
#include "msgarea/temporary_files.h"

#include <string>

#include "files/io_error.h"

namespace pellmor {

namespace {

// Skips a run of at least one decimal digit from `pos`; npos when there is none.
std::size_t after_digits(std::string_view text, std::size_t pos) {
  const std::size_t end = text.find_first_not_of("0123456789", pos);
  const std::size_t stop = end == std::string_view::npos ? text.size() : end;
  // With `pos` at the end of the text, stop equals pos and the result is npos; so "~pelm-4711-"
  // fails for want of a serial.
  return stop > pos ? stop : std::string_view::npos;
}

}  // namespace

bool is_temporary_message_name(std::string_view name) {
  if (!name.starts_with(kTemporaryNameStart)) return false;
  const std::size_t process = after_digits(name, kTemporaryNameStart.size());
  if (process == std::string_view::npos || process >= name.size() || name[process] != '-') {
    return false;
  }
  return after_digits(name, process + 1) == name.size();
}

bool remove_if_stale(FileSystem& fs, std::string_view dir, std::string_view name, std::int64_t now,
                     DirHandle at) {
  if (!is_temporary_message_name(name)) return false;
  std::string path(dir);
  path += name;
  FileStat st;
  if (fs.lstat_at(at, path, st) != io_code::ok || st.type != EntryType::regular) return false;
  // A file changed after `now` has a negative age and stays.
  if (now - st.mtime < kStaleTemporaryAge) return false;
  return fs.unlink_at(at, path) == io_code::ok;
}

}  // namespace pellmor
