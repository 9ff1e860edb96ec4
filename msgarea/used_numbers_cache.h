// Keeps what a scan of a message directory found, and follows the directory's changes
// as the system reports them, so that a run which opens an area on the same directory
// for every message does not read the whole directory each time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/file_system.h"

namespace pellmor {

class UsedNumbersCache {
 public:
  using Bitmap = std::array<std::uint8_t, 4001>;

  explicit UsedNumbersCache(FileSystem& fs);
  ~UsedNumbersCache();
  UsedNumbersCache(const UsedNumbersCache&) = delete;
  UsedNumbersCache& operator=(const UsedNumbersCache&) = delete;

  // Sets the bit of every number that a message file in `dir` stands for, exactly as a
  // full scan would, into the zeroed bitmap `used`. The directory is read whole only
  // when it was not seen before or its changes could not be followed.
  void fill(std::string_view dir, Bitmap& used);
  // Whether a file "N.msg" in any letter case exists in `dir` now, as file_exists would
  // tell; nothing when the cache cannot say (another directory, changes not followed,
  // or a number no scan counts).
  std::optional<bool> message_exists(std::string_view dir, std::int32_t number);

 private:
  // Brings the cache up to date with the reported changes; false when it cannot.
  bool follow_changes();
  void rescan(std::string_view dir);
  // Brings one name up to date: counted when it is a message file now, else not.
  void update(const std::string& name);
  void add(const std::string& name, std::int32_t number);
  void remove(std::unordered_map<std::string, std::int32_t>::iterator entry);
  void drop_watch();

  FileSystem& fs_;
  std::string dir_;
  DirWatch watch_;
  bool valid_ = false;
  // Message files by name; how many names stand for each number (12.msg and 012.MSG are
  // both 12) and for each name in lower case (12.msg and 12.MSG); the numbers in use.
  std::unordered_map<std::string, std::int32_t> names_;
  std::unordered_map<std::string, int> lower_case_names_;
  std::vector<std::uint16_t> names_per_number_;
  Bitmap used_{};
};

}  // namespace pellmor
