/*
 * Keeps a tree of shared nodes and three tables of open things: files, directories and watches,
 * which draw their numbers from one counter. Operations on names first go through locate, which
 * yields a Place; the caller then decides whether a missing last part is an error or the spot for
 * a new entry. Operations on open files look the number up and work on the node directly, so they
 * do not depend on the name still existing. Failures are returned through failed, which sets the
 * error number that last_failure_errno tells. Changes to a directory's entries are queued for its
 * watches until read_dir_changes fetches them.
 */
#include "files/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/io_error.h"

namespace pellmor {

// A node lives as long as an entry, an open file or an opened directory refers to it. It knows
// neither its name nor its parent, which is why locate has to remember the directories it walked.
struct MemoryFileSystem::Node {
  bool directory = false;
  std::string data;                        // a regular file's bytes
  std::map<std::string, NodePtr> entries;  // a directory's names
  std::uint64_t inode = 0;
  std::int64_t mtime = 0;
  std::uint32_t mode = 0;
  int lock_holder = -1;  // the handle that holds the exclusive lock
};

namespace {

// The device number every node reports: all of them live on one file system.
constexpr std::uint64_t kDevice = 1;
// The largest file held: a write or a size beyond it fails as on a file system with that
// limit, so that a stray position cannot take all memory.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 30;

// The parts of a '/'-separated name, without empty parts and ".".
std::vector<std::string_view> parts_of(std::string_view name) {
  // "/a//./b/" gives "a" and "b"; ".." is kept for locate to resolve. The parts are views into
  // `name`, which must outlive them.
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() : root_(new_node(true)), now_(std::time(nullptr)) {}

MemoryFileSystem::~MemoryFileSystem() = default;

// The node is in no directory yet: the caller has to enter it in a parent's entries, or it goes
// away with its last reference.
MemoryFileSystem::NodePtr MemoryFileSystem::new_node(bool directory) {
  auto node = std::make_shared<Node>();
  node->directory = directory;
  node->inode = next_inode_++;
  node->mtime = now_;
  node->mode = directory ? 0755 : 0644;  // 0777 and 0666 less the usual umask
  return node;
}

// Success does not reset the number, so it means something only right after a call that returned a
// failure.
std::uint16_t MemoryFileSystem::failed(int err) {
  failure_errno_ = err;
  return dos_error_code(err);
}

// With directory "a" present and "b" missing, "a/b" returns ok with parent a, leaf "b" and a null
// node, so callers must test `node` before using it. If "b" exists, `node` is b as well. A missing
// "a" is ENOENT here, since nothing could be created below it.
std::uint16_t MemoryFileSystem::locate(DirHandle dir, std::string_view name, Place& out) {
  out = Place();
  if (name.find('\0') != std::string_view::npos) return failed(EINVAL);
  if (name.empty()) return failed(ENOENT);
  NodePtr start = root_;
  // An absolute name ignores `dir` altogether, so even a stale directory handle does no harm to
  // it.
  if (dir.is_open() && name.front() != '/') {
    const auto found = dirs_.find(dir.fd);
    if (found == dirs_.end()) return failed(EBADF);
    start = found->second;
  }
  const bool trailing_slash = name.back() == '/';
  const std::vector<std::string_view> parts = parts_of(name);

  std::vector<NodePtr> chain{start};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // This comes before the test for "..", so "file/.." fails with ENOTDIR instead of leading back
    // to the directory.
    if (!chain.back()->directory) return failed(ENOTDIR);
    if (parts[i] == "..") {
      // The first element is the starting directory and is never popped: "../../x" from there is
      // the same as "x".
      if (chain.size() > 1) chain.pop_back();
      continue;
    }
    const auto& entries = chain.back()->entries;
    const auto found = entries.find(std::string(parts[i]));
    if (found == entries.end()) {
      if (!last) return failed(ENOENT);
      out.parent = chain.back();
      out.leaf = parts[i];
      out.chain = std::move(chain);
      return io_code::ok;
    }
    chain.push_back(found->second);
  }
  out.node = chain.back();
  // The starting directory has nothing above it in the chain and so counts as its own parent.
  out.parent = chain.size() > 1 ? chain[chain.size() - 2] : start;
  chain.pop_back();
  out.chain = std::move(chain);
  // A name that ends in "." or ".." (or is the root) has no entry of its own to change.
  std::string_view tail = name;
  while (tail.size() > 1 && tail.back() == '/') tail.remove_suffix(1);
  // For "a/b/" the tail is "b". Without a slash rfind gives npos, and npos + 1 wraps to 0, which
  // keeps the whole name.
  tail = tail.substr(tail.rfind('/') + 1);
  if (!parts.empty() && tail != "." && tail != ".." && !tail.empty()) out.leaf = tail;
  // Only an existing last part is checked here. For a missing one the callers differ: create_at
  // refuses "new/", while mkdir accepts it.
  if (trailing_slash && !out.node->directory) return failed(ENOTDIR);
  return io_code::ok;
}

int MemoryFileSystem::new_handle() {
  // Handles are not reused soon, so that a stale one is refused rather than reaching
  // another file.
  while (files_.contains(next_handle_) || watches_.contains(next_handle_) ||
         dirs_.contains(next_handle_)) {
    // The three tables share one range of numbers, so a number open in one of them is never handed
    // out for another.
    ++next_handle_;
  }
  const int handle = next_handle_;
  next_handle_ = next_handle_ == INT_MAX ? 3 : next_handle_ + 1;
  return handle;
}

// The pointer leads into the map and stays good while other files are opened or closed, but not
// after this handle itself is closed.
MemoryFileSystem::OpenFile* MemoryFileSystem::handle(FileHandle file) {
  const auto found = files_.find(file.fd);
  return found == files_.end() ? nullptr : &found->second;
}

// Each open gets its own position, starting at 0, while the bytes are shared through the node:
// what one handle writes, another reads at once. `out` is set only on success.
std::uint16_t MemoryFileSystem::open_node(const NodePtr& node, bool read, bool write,
                                          FileHandle& out) {
  if (node->directory) return failed(EISDIR);  // code 5, as opening a directory gives on DOS
  const int fd = new_handle();
  files_[fd] = OpenFile{node, 0, read, write};
  out.fd = fd;
  return io_code::ok;
}

// Only changes of entries come here; writing to a file does not. Names are queued in order and
// repeated if they change again before the watch is read.
void MemoryFileSystem::changed(const NodePtr& dir, const std::string& name) {
  dir->mtime = now_;
  for (auto& [fd, watch] : watches_) {
    if (watch.dir.lock() == dir) watch.changed.push_back(name);
  }
}

void MemoryFileSystem::moved(const NodePtr& dir) {
  for (auto& [fd, watch] : watches_) {
    if (watch.dir.lock() == dir) watch.complete = false;
  }
}

// --- FileSystem ------------------------------------------------------------------------

std::uint16_t MemoryFileSystem::open_dir(std::string_view name, DirHandle& out) {
  out = DirHandle();
  Place place;
  // "." has no parts after splitting, so an empty name opens the root.
  if (const std::uint16_t code = locate(name.empty() ? std::string_view(".") : name, place)) {
    return code;
  }
  if (!place.node) return failed(ENOENT);
  if (!place.node->directory) return failed(ENOTDIR);
  const int fd = new_handle();
  dirs_[fd] = place.node;
  out.fd = fd;
  return io_code::ok;
}

void MemoryFileSystem::close_dir(DirHandle dir) { dirs_.erase(dir.fd); }

std::uint16_t MemoryFileSystem::open_at(DirHandle dir, std::string_view name, OpenAccess access,
                                        FileHandle& out) {
  Place place;
  if (const std::uint16_t code = locate(dir, name, place)) return code;
  if (!place.node) return failed(ENOENT);
  // An access that is neither plain read nor plain write passes both tests and gets both rights.
  return open_node(place.node, access != OpenAccess::write, access != OpenAccess::read, out);
}

std::uint16_t MemoryFileSystem::open_output_stream(std::string_view name, FileHandle& out,
                                                   EntryType& type) {
  // Standard output has no place here: "-" is a name like any other.
  Place place;
  if (const std::uint16_t code = locate(name, place)) return code;
  if (!place.node) return failed(ENOENT);  // never created
  if (const std::uint16_t code = open_node(place.node, false, true, out)) return code;
  type = EntryType::regular;
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::create_at(DirHandle dir, std::string_view name, bool exclusive,
                                          FileHandle& out) {
  Place place;
  if (const std::uint16_t code = locate(dir, name, place)) return code;
  // An existing file is opened with its bytes kept, not emptied; a caller who wants it empty has
  // to truncate it.
  if (place.node) {
    if (exclusive) return failed(EEXIST);
    return open_node(place.node, true, true, out);
  }
  if (name.back() == '/') return failed(EISDIR);
  NodePtr node = new_node(false);
  // The entry goes in before the open, so the file exists under its name by the time the caller
  // has the handle.
  place.parent->entries[place.leaf] = node;
  changed(place.parent, place.leaf);
  return open_node(node, true, true, out);
}

std::uint16_t MemoryFileSystem::read(FileHandle file, void* dest, std::uint16_t count,
                                     std::uint16_t& done) {
  done = 0;
  OpenFile* open_file = handle(file);
  if (open_file == nullptr || !open_file->can_read) return failed(EBADF);
  const std::string& data = open_file->node->data;
  // At or past the end, success with `done` 0 is the sign of end of file.
  if (open_file->pos >= static_cast<std::int64_t>(data.size())) return io_code::ok;
  const auto available = static_cast<std::int64_t>(data.size()) - open_file->pos;
  // With 10 bytes, position 8 and a count of 5, this gives 2. The cast loses nothing, as the
  // result is at most `count`.
  const auto n = static_cast<std::uint16_t>(std::min<std::int64_t>(count, available));
  std::memcpy(dest, data.data() + open_file->pos, n);
  open_file->pos += n;
  done = n;
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::write(FileHandle file, const void* src, std::uint16_t count,
                                      std::uint16_t& done) {
  done = 0;
  OpenFile* open_file = handle(file);
  if (open_file == nullptr || !open_file->can_write) return failed(EBADF);
  std::string& data = open_file->node->data;
  // The position is never negative, because seek refuses such values. The limit is tested before
  // anything changes, so a write is done whole or not at all.
  const auto end = static_cast<std::size_t>(open_file->pos) + count;
  if (end > kMaxFileSize) return failed(EFBIG);
  // Three bytes written at position 5 of a 2-byte file make it 8 long, with bytes 2 to 4 zero.
  if (end > data.size()) data.resize(end, '\0');  // a gap after the end reads as zeros
  std::memcpy(data.data() + open_file->pos, src, count);
  open_file->pos += count;
  open_file->node->mtime = now_;
  done = count;
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::seek(FileHandle file, std::int32_t pos) {
  OpenFile* open_file = handle(file);
  if (open_file == nullptr) return failed(EBADF);
  if (pos < 0) return failed(EINVAL);
  // A position past the end is accepted and leaves the size alone; reads there give nothing.
  open_file->pos = pos;
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::truncate(FileHandle file, std::int64_t size) {
  OpenFile* open_file = handle(file);
  if (open_file == nullptr) return failed(EBADF);
  if (!open_file->can_write || size < 0) return failed(EINVAL);
  if (size > static_cast<std::int64_t>(kMaxFileSize)) return failed(EFBIG);
  // This grows a file as well as cutting it. Positions of open handles stay put, even if they now
  // lie past the end.
  open_file->node->data.resize(static_cast<std::size_t>(size), '\0');
  open_file->node->mtime = now_;
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::size(FileHandle file, std::int64_t& out) {
  OpenFile* open_file = handle(file);
  if (open_file == nullptr) return failed(EBADF);
  out = static_cast<std::int64_t>(open_file->node->data.size());
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::close(FileHandle file) {
  const auto found = files_.find(file.fd);
  if (found == files_.end()) return failed(EBADF);
  Node& node = *found->second.node;
  // Only the holder's own close releases the lock. It must come before the erase, which may drop
  // the last reference to an unlinked file's node.
  if (node.lock_holder == file.fd) node.lock_holder = -1;
  files_.erase(found);
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::stat_at(DirHandle dir, std::string_view name, FileStat& out) {
  Place place;
  if (const std::uint16_t code = locate(dir, name, place)) return code;
  if (!place.node) return failed(ENOENT);
  const Node& node = *place.node;
  out.type = node.directory ? EntryType::directory : EntryType::regular;
  // Directories report a fixed size, whatever they hold.
  out.size = node.directory ? 4096 : static_cast<std::int64_t>(node.data.size());
  out.mtime = node.mtime;
  out.device = kDevice;
  out.inode = node.inode;
  out.mode = node.mode;
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::list_dir_at(DirHandle dir, std::string_view name,
                                            const std::function<bool(const DirEntry&)>& visit) {
  Place place;
  if (const std::uint16_t code = locate(dir, name.empty() ? std::string_view(".") : name, place)) {
    return code;
  }
  if (!place.node) return failed(ENOENT);
  if (!place.node->directory) return failed(ENOTDIR);
  // The names are taken first, so that `visit` may change the directory.
  std::vector<std::pair<std::string, EntryType>> entries;
  for (const auto& [name, node] : place.node->entries) {
    entries.emplace_back(name, node->directory ? EntryType::directory : EntryType::regular);
  }
  // The map keeps names sorted, so the order is the same in each run. A visitor that returns false
  // ends the listing early, which still counts as success.
  for (const auto& [name, type] : entries) {
    if (!visit(DirEntry{name, type})) break;
  }
  return io_code::ok;
}

// Checks everything first and only then changes the tree, so a refused move leaves both names as
// they were. The order of the checks decides which error is told when several apply.
std::uint16_t MemoryFileSystem::move(DirHandle dir, std::string_view from, std::string_view to,
                                     bool replace) {
  Place source, target;
  if (const std::uint16_t code = locate(dir, from, source)) return code;
  if (!source.node) return failed(ENOENT);
  if (const std::uint16_t code = locate(dir, to, target)) return code;
  // There are no links, so this is one entry spelled in two ways, such as "a" and "./a". Going on
  // would end in a needless erase and insert.
  if (target.node == source.node && replace) return io_code::ok;  // one file, two names
  if (target.node && !replace) return failed(EEXIST);
  // An empty leaf means the name ends in "." or ".." or is the root, so there is no entry that
  // could be taken out or replaced.
  if (source.leaf.empty() || (target.leaf.empty() && target.node)) return failed(EBUSY);
  if (target.node) {
    if (target.node->directory && !source.node->directory) return failed(EISDIR);
    if (!target.node->directory && source.node->directory) return failed(ENOTDIR);
    // A directory may replace only an empty one, or the entries below the target would be lost.
    if (target.node->directory && !target.node->entries.empty()) return failed(ENOTEMPTY);
  }
  if (source.node->directory) {
    // A directory cannot move below itself. Without replacing, the system says EINVAL
    // and PosixFileSystem then tries a hard link, which a directory refuses.
    if (std::find(target.chain.begin(), target.chain.end(), source.node) != target.chain.end()) {
      // Moving "a" to "a/b/c" walks the root, a and b; finding a there shows that the move would
      // cut the subtree off from the root.
      return failed(replace ? EINVAL : EPERM);
    }
  } else if (to.back() == '/') {
    return failed(ENOTDIR);
  }
  NodePtr node = source.node;
  // Only the entry moves. The node stays the same, so open handles, bytes, inode and mode carry
  // over.
  source.parent->entries.erase(source.leaf);
  target.parent->entries[target.leaf] = node;  // a replaced file lives on in its handles
  // A rename within one directory reports both names to its watches, the old one first.
  changed(source.parent, source.leaf);
  changed(target.parent, target.leaf);
  if (node->directory) moved(node);
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::rename_no_replace_at(DirHandle dir, std::string_view from,
                                                     std::string_view to) {
  return move(dir, from, to, false);
}

std::uint16_t MemoryFileSystem::rename_replacing(std::string_view from, std::string_view to) {
  return move(DirHandle(), from, to, true);
}

std::uint16_t MemoryFileSystem::set_mode(FileHandle file, std::uint32_t mode) {
  OpenFile* open_file = handle(file);
  if (open_file == nullptr) return failed(EBADF);
  // Keeps the nine permission bits and the three special bits above them, and drops the rest, such
  // as file type bits.
  open_file->node->mode = mode & 07777;
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::lock_exclusive(FileHandle file) {
  OpenFile* open_file = handle(file);
  if (open_file == nullptr) return failed(EBADF);
  Node& node = *open_file->node;
  // Another handle of this one thread holds it: waiting would never end.
  if (node.lock_holder >= 0 && node.lock_holder != file.fd) return failed(EDEADLK);
  // Taking the lock again through the handle that already holds it succeeds and changes nothing;
  // one close still frees it.
  node.lock_holder = file.fd;
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::unlink_at(DirHandle dir, std::string_view name) {
  Place place;
  if (const std::uint16_t code = locate(dir, name, place)) return code;
  if (!place.node) return failed(ENOENT);
  if (place.node->directory || place.leaf.empty()) return failed(EISDIR);
  place.parent->entries.erase(place.leaf);  // open handles keep the bytes
  changed(place.parent, place.leaf);
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::mkdir(std::string_view name) {
  Place place;
  if (const std::uint16_t code = locate(name, place)) return code;
  // An existing file gives EEXIST just as a directory does, so a caller who accepts existing
  // directories has to ask stat, as make_dirs does.
  if (place.node || place.leaf.empty()) return failed(EEXIST);
  place.parent->entries[place.leaf] = new_node(true);
  changed(place.parent, place.leaf);
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::make_unique_file_at(DirHandle dir, std::string_view prefix,
                                                    std::string& name, FileHandle& out) {
  if (prefix.find('\0') != std::string_view::npos) return failed(EINVAL);
  // A number, '-' and a serial, as PosixFileSystem makes them (process number and serial),
  // from a fixed sequence so that a run in memory can be repeated exactly.
  constexpr int kTries = 100;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // From the starting state 1 the first value is 1015568748, so prefix "tmp" gives
    // "tmp1-15568748". Unsigned arithmetic wraps without harm.
    unique_state_ = unique_state_ * 1664525u + 1013904223u;
    char digits[16];
    std::snprintf(digits, sizeof digits, "1-%u", unique_state_ % 1000000000u);
    const std::string candidate = std::string(prefix) + digits;
    // The exclusive flag makes an existing name fail instead of opening that file.
    const std::uint16_t code = create_at(dir, candidate, true, out);
    if (code == io_code::ok) {
      name = candidate;
      return code;
    }
    // The code cannot tell a taken name from other refusals, as 5 stands for several of them, so
    // the error number is compared. Anything but EEXIST would fail again with the next name.
    if (failure_errno_ != EEXIST) return code;
  }
  return failed(EEXIST);
}

std::uint16_t MemoryFileSystem::watch_dir_at(DirHandle dir, std::string_view name, DirWatch& out) {
  out = DirWatch();
  Place place;
  if (const std::uint16_t code = locate(dir, name.empty() ? std::string_view(".") : name, place)) {
    return code;
  }
  if (!place.node) return failed(ENOENT);
  if (!place.node->directory) return failed(ENOTDIR);
  const int fd = new_handle();
  // The watch holds the directory weakly and so does not keep it alive once it has been replaced.
  watches_[fd] = Watch{place.node, {}, true};
  out.fd = fd;
  return io_code::ok;
}

std::uint16_t MemoryFileSystem::read_dir_changes(
    DirWatch watch, const std::function<void(std::string_view)>& changed_name, bool& complete) {
  const auto found = watches_.find(watch.fd);
  if (found == watches_.end()) {
    complete = false;
    return failed(EBADF);
  }
  Watch& w = found->second;
  // The queue is taken out before the callbacks run, so a callback may change the directory or
  // even end the watch. Names changed meanwhile wait for the next call.
  const std::vector<std::string> names = std::move(w.changed);
  w.changed.clear();
  // False once the directory was moved or is gone; the caller can then no longer rely on the names
  // alone.
  complete = w.complete && !w.dir.expired();
  for (const std::string& name : names) changed_name(name);
  return io_code::ok;
}

void MemoryFileSystem::unwatch(DirWatch watch) { watches_.erase(watch.fd); }

// --- Setting up and checking -----------------------------------------------------------

bool MemoryFileSystem::make_dirs(std::string_view path) {
  std::string prefix = path.starts_with('/') ? "/" : "";
  for (const std::string_view part : parts_of(path)) {
    prefix.append(part);
    // For "a/b" this tries "a" and then "a/b". A refusal is fine if stat finds a directory there.
    // Directories made before a failure stay.
    const std::uint16_t code = mkdir(prefix);
    FileStat st;
    if (code != io_code::ok &&
        (stat(prefix, st) != io_code::ok || st.type != EntryType::directory)) {
      return false;
    }
    prefix += '/';
  }
  return true;
}

bool MemoryFileSystem::put_file(std::string_view name, std::string_view bytes) {
  const std::size_t slash = name.rfind('/');
  // A slash at position 0, as in "/x", means the file lies in the root and needs no directories.
  if (slash != std::string_view::npos && slash > 0 && !make_dirs(name.substr(0, slash))) {
    return false;
  }
  FileHandle file;
  if (create(name, false, file) != io_code::ok) return false;
  // Replaces the bytes in the node directly, past the 16-bit count of write and its size limit.
  files_[file.fd].node->data.assign(bytes);
  files_[file.fd].node->mtime = now_;
  close(file);
  return true;
}

std::optional<std::string> MemoryFileSystem::file_bytes(std::string_view name) {
  Place place;
  // No handle is opened, but a failed walk still replaces the number that last_failure_errno
  // gives.
  if (locate(name, place) != io_code::ok || !place.node || place.node->directory) {
    return std::nullopt;
  }
  return place.node->data;
}

std::vector<std::string> MemoryFileSystem::names(std::string_view dir) {
  std::vector<std::string> result;
  // The result of the listing is not looked at, so a missing directory and an empty one look
  // alike.
  list_dir(dir, [&result](const DirEntry& entry) {
    result.emplace_back(entry.name);
    return true;
  });
  return result;
}

}  // namespace pellmor
