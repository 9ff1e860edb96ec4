/*
 * Wraps another file system and forwards calls to it, with a step in front that counts the call,
 * runs a pending action and may answer with a planned error instead. The forwarding methods share
 * one shape: injected() decides first, and when it returns false the call goes on to real_.
 * injected() and passed() share failure_injected_, from which last_failure_errno() chooses between
 * 0 and the error number of real_. Plans made with fail(), short_writes() and before_next() must
 * be set ahead of the calls they are meant for, and are used up as those calls arrive.
 */
#include "files/fake_file_system.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace pellmor {

const char* fs_op_name(FsOp op) {
  // Indexed by the value of the enum, so the names must stay in the order of FsOp. A name too many
  // does not compile, but one too few leaves a null pointer in the last place.
  static constexpr std::array<const char*, fs_op_count> names = {
      "open",  "create",      "read",  "write",    "seek",     "truncate",
      "size",  "close",       "stat",  "list_dir", "rename",   "unlink",
      "mkdir", "make_unique", "watch", "lock",     "set_mode", "open_dir"};
  return names[static_cast<std::size_t>(op)];
}

void FakeFileSystem::fail(FsOp op, int times, std::uint16_t code) {
  // Replaces what was left of an earlier plan for this operation rather than adding to it, so a
  // `times` of 0 cancels the plan.
  faults_[index(op)] = Fault{times, code};
}

void FakeFileSystem::short_writes(int times, std::uint16_t max_bytes) {
  short_writes_left_ = times;
  short_write_max_ = max_bytes;
}

void FakeFileSystem::before_next(FsOp op, std::function<void()> action) {
  actions_[index(op)] = std::move(action);
}

// unwatch() does not go through injected(), so it is missing from this sum.
int FakeFileSystem::total_calls() const { return std::accumulate(calls_.begin(), calls_.end(), 0); }

bool FakeFileSystem::injected(FsOp op, std::uint16_t& code) {
  const std::size_t i = index(op);
  // Counted before anything is decided, so a call that is made to fail counts as well.
  ++calls_[i];
  if (actions_[i]) {
    // The slot is emptied before the action runs. The action may therefore call the same operation
    // on this object without starting itself again, and may store a new action for the call after
    // this one.
    auto action = std::exchange(actions_[i], nullptr);
    action();
  }
  // Looked at after the action, so an action can still call fail() for the very call it precedes.
  // After fail(FsOp::read, 2, 5) two reads return 5 and the third reaches real_.
  if (faults_[i].times <= 0) return false;
  --faults_[i].times;
  code = faults_[i].code;
  failure_injected_ = true;
  return true;
}

std::uint16_t FakeFileSystem::passed(std::uint16_t code) {
  // A failure of real_ makes its error number meaningful again. A success changes nothing, so an
  // injected failure followed by a successful call still reports 0.
  if (code != 0) failure_injected_ = false;
  return code;
}

int FakeFileSystem::last_failure_errno() const {
  return failure_injected_ ? 0 : real_.last_failure_errno();
}

std::uint16_t FakeFileSystem::open_stream(std::string_view name, FileHandle& out, EntryType& type) {
  std::uint16_t code = 0;
  // On an injected failure `out` and `type` keep what the caller had in them, so they mean
  // something only after code 0.
  if (injected(FsOp::open, code)) return code;
  return passed(real_.open_stream(name, out, type));
}

std::uint16_t FakeFileSystem::open_output_stream(std::string_view name, FileHandle& out,
                                                 EntryType& type) {
  std::uint16_t code = 0;
  if (injected(FsOp::open, code)) return code;
  return passed(real_.open_output_stream(name, out, type));
}

std::uint16_t FakeFileSystem::open_dir(std::string_view name, DirHandle& out) {
  std::uint16_t code = 0;
  // Cleared before the fault is considered, so a caller never keeps an old handle after a failed
  // open.
  out = DirHandle();
  if (injected(FsOp::open_dir, code)) return code;
  return passed(real_.open_dir(name, out));
}

void FakeFileSystem::close_dir(DirHandle dir) {
  std::uint16_t code = 0;
  // This draws on the same count, action and fault as close(): a fault planned for close can be
  // spent here, where there is no code to return.
  injected(FsOp::close, code);  // released whatever the outcome, as close does
  real_.close_dir(dir);
}

std::uint16_t FakeFileSystem::open_at(DirHandle dir, std::string_view name, OpenAccess access,
                                      FileHandle& out) {
  std::uint16_t code = 0;
  if (injected(FsOp::open, code)) return code;
  return passed(real_.open_at(dir, name, access, out));
}

std::uint16_t FakeFileSystem::create_at(DirHandle dir, std::string_view name, bool exclusive,
                                        FileHandle& out) {
  std::uint16_t code = 0;
  // Counted apart from opens. The create() of the base class ends up here too, as it calls
  // create_at with no directory handle.
  if (injected(FsOp::create, code)) return code;
  return passed(real_.create_at(dir, name, exclusive, out));
}

std::uint16_t FakeFileSystem::read(FileHandle file, void* dest, std::uint16_t count,
                                   std::uint16_t& done) {
  std::uint16_t code = 0;
  // Set first because an injected failure returns before real_ can set it, and callers such as
  // FileByteSource::read use `done` even when the code is not 0.
  done = 0;
  if (injected(FsOp::read, code)) return code;
  return passed(real_.read(file, dest, count, done));
}

std::uint16_t FakeFileSystem::write(FileHandle file, const void* src, std::uint16_t count,
                                    std::uint16_t& done) {
  std::uint16_t code = 0;
  done = 0;
  if (injected(FsOp::write, code)) return code;
  // Reached only by writes that were not failed above, so an injected failure does not use up a
  // short write. With short_writes(1, 10), a write of 512 bytes hands 10 to real_ and returns its
  // code with `done` at 10 if all goes well; the next write is whole again.
  if (short_writes_left_ > 0) {
    --short_writes_left_;
    count = std::min(count, short_write_max_);
  }
  return passed(real_.write(file, src, count, done));
}

std::uint16_t FakeFileSystem::seek(FileHandle file, std::int32_t pos) {
  std::uint16_t code = 0;
  if (injected(FsOp::seek, code)) return code;
  return passed(real_.seek(file, pos));
}

std::uint16_t FakeFileSystem::truncate(FileHandle file, std::int64_t size) {
  std::uint16_t code = 0;
  if (injected(FsOp::truncate, code)) return code;
  return passed(real_.truncate(file, size));
}

std::uint16_t FakeFileSystem::size(FileHandle file, std::int64_t& out) {
  std::uint16_t code = 0;
  if (injected(FsOp::size, code)) return code;
  return passed(real_.size(file, out));
}

std::uint16_t FakeFileSystem::close(FileHandle file) {
  std::uint16_t code = 0;
  // The outcome is kept rather than returned at once, because the handle must be released in real_
  // even when the call is to fail; otherwise each planned failure would leak a descriptor. The
  // injected code wins over the real one.
  const bool fails = injected(FsOp::close, code);
  const std::uint16_t real_code = passed(real_.close(file));
  return fails ? code : real_code;
}

std::uint16_t FakeFileSystem::stat_at(DirHandle dir, std::string_view name, FileStat& out) {
  std::uint16_t code = 0;
  if (injected(FsOp::stat, code)) return code;
  return passed(real_.stat_at(dir, name, out));
}

std::uint16_t FakeFileSystem::lstat_at(DirHandle dir, std::string_view name, FileStat& out) {
  std::uint16_t code = 0;
  if (injected(FsOp::stat, code)) return code;
  return real_.lstat_at(dir, name, out);
}

std::uint16_t FakeFileSystem::read_link(std::string_view name, std::string& target) {
  std::uint16_t code = 0;
  if (injected(FsOp::stat, code)) return code;
  return real_.read_link(name, target);
}

std::uint16_t FakeFileSystem::list_dir_at(DirHandle dir, std::string_view name,
                                          const std::function<bool(const DirEntry&)>& visit) {
  std::uint16_t code = 0;
  // An injected failure returns before any entry is visited.
  if (injected(FsOp::list_dir, code)) return code;
  return passed(real_.list_dir_at(dir, name, visit));
}

std::uint16_t FakeFileSystem::rename_no_replace_at(DirHandle dir, std::string_view from,
                                                   std::string_view to) {
  std::uint16_t code = 0;
  if (injected(FsOp::rename, code)) return code;
  return passed(real_.rename_no_replace_at(dir, from, to));
}

std::uint16_t FakeFileSystem::rename_replacing(std::string_view from, std::string_view to) {
  std::uint16_t code = 0;
  if (injected(FsOp::rename, code)) return code;
  return passed(real_.rename_replacing(from, to));
}

std::uint16_t FakeFileSystem::set_mode(FileHandle file, std::uint32_t mode) {
  std::uint16_t code = 0;
  if (injected(FsOp::set_mode, code)) return code;
  return passed(real_.set_mode(file, mode));
}

std::uint16_t FakeFileSystem::unlink_at(DirHandle dir, std::string_view name) {
  std::uint16_t code = 0;
  if (injected(FsOp::unlink, code)) return code;
  return passed(real_.unlink_at(dir, name));
}

std::uint16_t FakeFileSystem::mkdir(std::string_view name) {
  std::uint16_t code = 0;
  if (injected(FsOp::mkdir, code)) return code;
  return passed(real_.mkdir(name));
}

std::uint16_t FakeFileSystem::make_unique_file_at(DirHandle dir, std::string_view prefix,
                                                  std::string& name, FileHandle& out) {
  std::uint16_t code = 0;
  if (injected(FsOp::make_unique, code)) return code;
  return passed(real_.make_unique_file_at(dir, prefix, name, out));
}

std::uint16_t FakeFileSystem::watch_dir_at(DirHandle dir, std::string_view name, DirWatch& out) {
  std::uint16_t code = 0;
  if (injected(FsOp::watch, code)) return code;
  return passed(real_.watch_dir_at(dir, name, out));
}

std::uint16_t FakeFileSystem::read_dir_changes(DirWatch watch,
                                               const std::function<void(std::string_view)>& changed,
                                               bool& complete) {
  std::uint16_t code = 0;
  // Shares one fault budget with watch_dir_at and watch_file_too: after fail(FsOp::watch, 1,
  // code), whichever of the three is called first takes the failure.
  if (injected(FsOp::watch, code)) return code;
  return passed(real_.read_dir_changes(watch, changed, complete));
}

void FakeFileSystem::unwatch(DirWatch watch) { real_.unwatch(watch); }

std::uint16_t FakeFileSystem::watch_file_too(DirWatch& watch, std::string_view name) {
  std::uint16_t code = 0;
  if (injected(FsOp::watch, code)) return code;
  return passed(real_.watch_file_too(watch, name));
}

std::uint16_t FakeFileSystem::lock_exclusive(FileHandle file) {
  std::uint16_t code = 0;
  // An injected failure returns at once, without waiting for the lock.
  if (injected(FsOp::lock, code)) return code;
  return real_.lock_exclusive(file);
}

}  // namespace pellmor
