#include "converter/updated_list.h"

#include <memory>

#include "files/file_stream.h"
#include "files/file_system.h"
#include "files/io_error.h"
#include "files/io_state.h"

namespace pellmor {

namespace {

// What the file `name` holds; false when it cannot be read.
bool read_file(FileSystem& fs, const std::string& name, std::string& bytes) {
  std::uint16_t code = 0;
  const std::unique_ptr<ByteSource> source = open_byte_source(fs, name, code);
  if (!source) return false;
  char buffer[16 * 1024];
  while (true) {
    std::size_t got = 0;
    if (!source->read(buffer, sizeof buffer, got)) return false;
    if (got == 0) return true;
    bytes.append(buffer, got);
  }
}

UpdateResult failed(FileSystem& fs, std::uint16_t code) {
  UpdateResult result;
  result.status = UpdateResult::Status::failed;
  result.code = code;
  result.system_errno = fs.last_failure_errno();
  return result;
}

}  // namespace

UpdateResult write_updated_list(FileSystem& fs, const std::string& name, const std::string& list) {
  UpdateResult result;
  FileStat st;
  const std::uint16_t there = fs.stat(name, st);
  if (there == io_code::ok) {
    std::string bytes;
    result.status = read_file(fs, name, bytes) && bytes == list
                        ? UpdateResult::Status::already_there
                        : UpdateResult::Status::taken;
    return result;
  }
  if (there != io_code::file_not_found) return failed(fs, there);

  // Written under a new name in the same directory, then renamed: a reader of the name
  // finds the whole list or nothing.
  const std::size_t slash = name.rfind('/');
  const std::string prefix =
      (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + ".rollcall";
  std::string new_name;
  FileHandle file;
  std::uint16_t code = fs.make_unique_file(prefix, new_name, file);
  if (code != io_code::ok) return failed(fs, code);
  const std::unique_ptr<ByteSink> sink = byte_sink_over(fs, file);
  const bool written = sink->write(list.data(), list.size());
  if (!sink->close() || !written) {
    result = failed(fs, last_io_error);
    fs.unlink(new_name);
    return result;
  }
  code = fs.rename_no_replace(new_name, name);
  if (code != io_code::ok) {
    result = failed(fs, code);
    fs.unlink(new_name);
  }
  return result;
}

}  // namespace pellmor
