// The list made from last week's and its difference, kept beside it under its own name
// (NODELIST.135 beside NODELIST.093), so that next week's difference has its base. An
// existing file is never replaced: the list appears whole under its name, or not at all.
#pragma once

#include <cstdint>
#include <string>

namespace pellmor {

class FileSystem;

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

UpdateResult write_updated_list(FileSystem& fs, const std::string& name, const std::string& list);

}  // namespace pellmor
