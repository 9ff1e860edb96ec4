// The list made from last week's and its difference, kept beside it under its own name
// (NODELIST.135 beside NODELIST.093), so that next week's difference has its base. An
// existing file is never replaced: the list appears whole under its name, or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "ftn/text_file.h"

namespace pellmor {

struct UpdateResult {
  enum class Status {
    written,
    already_there,  // a file of that name holds these very bytes
    taken,          // a file of that name holds something else: left as it is
    failed,         // `code` and `system_errno` tell why
  };
  Status status = Status::written;
  std::uint16_t code = 0;
  int system_errno = 0;
};

// Takes the list as it is made, in pieces, so that it is never held whole: into a new file
// beside the name, renamed to it by finish(); or, when the name is there already, compared
// with what that file holds. A list not finished leaves nothing behind.
class UpdatedListWriter {
 public:
  UpdatedListWriter(FileSystem& fs, std::string name);
  ~UpdatedListWriter();
  UpdatedListWriter(const UpdatedListWriter&) = delete;
  UpdatedListWriter& operator=(const UpdatedListWriter&) = delete;

  // The list's next bytes. A failure is kept for finish() to tell.
  void write(std::string_view bytes);
  // After the whole list: puts it under its name, or tells why not. Once.
  UpdateResult finish();

 private:
  enum class Mode { not_started, writing, comparing, done };
  void start();
  void fail(std::uint16_t code);
  void remove_new_file();

  FileSystem& fs_;
  std::string name_;
  Mode mode_ = Mode::not_started;
  UpdateResult result_;
  std::string new_name_;  // the file written, until it is renamed or removed
  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<ByteSource> existing_;  // the file of that name, when comparing
  std::string compared_;                  // its bytes read for one comparison
};

}  // namespace pellmor
