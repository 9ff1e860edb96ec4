// Keeps what a scan of a message directory found, and follows the directory's changes
// as the system reports them, so that a run which stores message after message in the
// same directory does not read the whole directory each time.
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

  // Names of directories are looked up in `at` from now on (as given when it is not open).
  // What was seen is kept only when `at` is the directory that was followed (a new handle
  // of it, say): a handle of another directory forgets it.
  void use_directory(DirHandle at);
  // The handle `at` is about to be closed: it is used no more, and what was seen through it
  // waits for the next use_directory, which may bring a handle of the same directory.
  void release_directory(DirHandle at);
  // Sets the bit of every number that a message file in `dir` stands for, exactly as a
  // full scan would, into the zeroed bitmap `used`. The directory is read whole only
  // when it was not seen before or its changes could not be followed.
  void fill(std::string_view dir, Bitmap& used);
  // The same without taking in the reported changes first, when `dir` is followed: the
  // numbers as of the last look (false, and `used` untouched, when it is not followed).
  bool fill_as_known(std::string_view dir, Bitmap& used);
  // The highest number set by the last fill, 0 when none.
  std::int32_t highest() const { return highest_; }
  // True when the changes of `dir` are followed: it is still the directory that was read.
  bool following(std::string_view dir) const;
  // Whether a file "N.msg" in any letter case exists in `dir` now, as file_exists would
  // tell; nothing when the cache cannot say (another directory, changes not followed,
  // or a number no scan counts).
  std::optional<bool> message_exists(std::string_view dir, std::int32_t number);

  // How many entries of `dir` stand in the way of storing message `number` as "N.msg":
  // every entry of any kind (file, directory, FIFO, link, dangling or not) named "N.msg"
  // in any letter case, and every other message file of that number (012.msg). With
  // `read_changes` the reported changes are taken in first; without, the answer is as of
  // the last look. Nothing when the cache cannot say.
  std::optional<int> entries_for(std::string_view dir, std::int32_t number, bool read_changes);
  // Tells the cache that the caller itself has just renamed a regular file to `name` (a
  // name within the followed directory): the report of that rename needs no look at it.
  void renamed_here(std::string_view name);
  // The temporary files of messages (temporary_files.h) that the last full read of the
  // directory found, handed over once: a run can deal with what a killed run left behind
  // without reading the directory again.
  std::vector<std::string> take_temporary_names() { return std::move(temporary_names_); }

  // Follows the regular file `name` (the run's template) through the same reports as the
  // directory, so that telling it unchanged costs no call of its own; false when it cannot
  // be followed (no directory followed, or watch_file_too refused).
  bool follow_file(std::string_view name);
  // True while the file is followed and no report of a change to it, nor any loss of
  // reports, came by the last look at the directory's changes.
  bool file_unchanged() const { return file_followed_ && !file_changed_; }

 private:
  // Brings the cache up to date with the reported changes; false when it cannot.
  bool follow_changes();
  void rescan(std::string_view dir);
  // Brings one name up to date from what stands under it now; `own` when it is known to
  // be the caller's freshly renamed regular file.
  void update(const std::string& name, bool own);
  // Counts the entry `name` (a message file a scan counts when `regular`); false when it
  // was counted already.
  bool add(std::string_view name, bool regular);
  // Forgets the entry `name`, when it was counted.
  void remove(std::string_view name);
  void count_number(std::int32_t number);
  void uncount_number(std::int32_t number);
  void drop_watch();

  // The name of `name` in the followed directory, for the file system.
  std::string path_of(std::string_view name) const;

  // The device and inode of the directory `at` is open on; nothing when it is not open.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> identity_of(DirHandle at);

  FileSystem& fs_;
  DirHandle at_;
  bool released_ = false;  // at_ was closed: nothing is looked up until the next handle
  // Which directory the released handle was open on, when what was seen through it holds.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> identity_;
  std::string dir_;
  DirWatch watch_;
  bool valid_ = false;
  // The usual names, "N.msg" for N from 1 to the last number a commit may take, without
  // leading zeros, in any of the eight letter-case forms of ".msg", cost no memory of their
  // own: per number, which forms exist as entries of any kind, and which of them are
  // message files a scan counts. Any other name like a message (012.msg, 70000.MSG,
  // abc.msg) is kept by name, with the number a scan counts it as (0 for none).
  std::vector<std::uint8_t> forms_;
  std::vector<std::uint8_t> counted_forms_;
  std::unordered_map<std::string, std::int32_t> other_names_;
  // How many counted names stand for each number (12.msg and 012.MSG are both 12); the
  // numbers in use and the highest of them.
  std::vector<std::uint16_t> names_per_number_;
  Bitmap used_{};
  std::int32_t highest_ = 0;
  std::string own_rename_;
  bool file_followed_ = false;
  bool file_changed_ = false;
  std::vector<std::string> changed_;  // reused for every batch of reports
  std::vector<std::string> temporary_names_;
};

}  // namespace pellmor
