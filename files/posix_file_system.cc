#include "files/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "files/io_error.h"

namespace pellmor {
namespace {

// Copies a name for the C library; false when it holds a zero byte.
bool c_name(std::string_view name, std::string& out) {
  if (name.find('\0') != std::string_view::npos) return false;
  out.assign(name);
  return true;
}

EntryType type_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::regular;
  if (S_ISDIR(mode)) return EntryType::directory;
  return EntryType::other;
}

void fill_stat(const struct stat& st, FileStat& out) {
  out.type = type_of(st.st_mode);
  out.size = st.st_size;
  out.mtime = st.st_mtime;
  out.mtime_ns = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  out.ctime_ns = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  out.device = st.st_dev;
  out.inode = st.st_ino;
  out.mode = st.st_mode & 07777;
  out.links = st.st_nlink;
}

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The descriptor that the *at calls take for `dir`.
int at_fd(DirHandle dir) { return dir.is_open() ? dir.fd : AT_FDCWD; }

}  // namespace

std::uint16_t PosixFileSystem::failed(int err) {
  failure_errno_ = err;
  return dos_error_code(err);
}

std::uint16_t PosixFileSystem::last_errno() { return failed(errno); }

std::uint16_t PosixFileSystem::bad_name() { return failed(EINVAL); }

// Keeps `fd` only when it is a regular file. The file was opened non-blocking so that a
// FIFO without a writer cannot hang the open; for a regular file the flag is cleared.
std::uint16_t PosixFileSystem::keep_regular_file(int fd, FileHandle& out) {
  struct stat st {};
  std::uint16_t code = io_code::ok;
  if (::fstat(fd, &st) != 0) {
    code = last_errno();
  } else if (S_ISDIR(st.st_mode)) {
    code = failed(EISDIR);  // code 5, as opening a directory gives on DOS
  } else if (!S_ISREG(st.st_mode)) {
    failure_errno_ = 0;  // no system error number says "not a regular file"
    code = io_code::access_denied;
  } else if (::fcntl(fd, F_SETFL, 0) != 0) {
    code = last_errno();
  }
  if (code != io_code::ok) {
    ::close(fd);
    return code;
  }
  out.fd = fd;
  return io_code::ok;
}

std::uint16_t PosixFileSystem::open_stream(std::string_view name, FileHandle& out,
                                           EntryType& type) {
  int fd = -1;
  if (name == "-") {
    fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  } else {
    std::string path;
    if (!c_name(name, path)) return bad_name();
    // A FIFO is read once its writer has come, as every reader of a FIFO waits: read
    // before, it would seem empty to a writer that starts a moment later. It is opened so
    // at once: closed and opened again, what a writer that came and went in between had
    // written would be lost. Anything else is opened non-blocking (reads block).
    struct stat before {};
    const bool fifo = ::stat(path.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
    fd = ::open(path.c_str(), fifo ? O_RDONLY | O_CLOEXEC | O_NOCTTY : kOpenFlags | O_RDONLY);
  }
  if (fd < 0) return last_errno();
  struct stat st {};
  std::uint16_t code = io_code::ok;
  if (::fstat(fd, &st) != 0) {
    code = last_errno();
  } else if (S_ISDIR(st.st_mode)) {
    code = failed(EISDIR);
  } else if (name != "-" && ::fcntl(fd, F_SETFL, 0) != 0) {
    code = last_errno();
  }
  if (code != io_code::ok) {
    ::close(fd);
    return code;
  }
  type = type_of(st.st_mode);
  out.fd = fd;
  return io_code::ok;
}

std::uint16_t PosixFileSystem::open_output_stream(std::string_view name, FileHandle& out,
                                                  EntryType& type) {
  int fd = -1;
  if (name == "-") {
    fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  } else {
    std::string path;
    if (!c_name(name, path)) return bad_name();
    // Non-blocking, so that a FIFO without a reader is refused (ENXIO) instead of waited
    // for; writes block.
    fd = ::open(path.c_str(), kOpenFlags | O_WRONLY);
  }
  if (fd < 0) return last_errno();
  struct stat st {};
  std::uint16_t code = io_code::ok;
  if (::fstat(fd, &st) != 0) {
    code = last_errno();
  } else if (S_ISDIR(st.st_mode)) {
    code = failed(EISDIR);
  } else if (name != "-" && ::fcntl(fd, F_SETFL, 0) != 0) {
    code = last_errno();
  }
  if (code != io_code::ok) {
    ::close(fd);
    return code;
  }
  type = type_of(st.st_mode);
  out.fd = fd;
  return io_code::ok;
}

std::uint16_t PosixFileSystem::open_dir(std::string_view name, DirHandle& out) {
  out = DirHandle();
  std::string path;
  if (!c_name(name.empty() ? std::string_view(".") : name, path)) return bad_name();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_errno();
  out.fd = fd;
  return io_code::ok;
}

void PosixFileSystem::close_dir(DirHandle dir) {
  if (dir.is_open()) ::close(dir.fd);
}

std::uint16_t PosixFileSystem::open_at(DirHandle dir, std::string_view name, OpenAccess access,
                                       FileHandle& out) {
  std::string path;
  if (!c_name(name, path)) return bad_name();
  int flags = kOpenFlags;
  switch (access) {
    case OpenAccess::read:
      flags |= O_RDONLY;
      break;
    case OpenAccess::write:
      flags |= O_WRONLY;
      break;
    case OpenAccess::read_write:
      flags |= O_RDWR;
      break;
  }
  const int fd = ::openat(at_fd(dir), path.c_str(), flags);
  if (fd < 0) return last_errno();
  return keep_regular_file(fd, out);
}

std::uint16_t PosixFileSystem::create_at(DirHandle dir, std::string_view name, bool exclusive,
                                         FileHandle& out) {
  std::string path;
  if (!c_name(name, path)) return bad_name();
  if (exclusive) {
    // What O_EXCL creates is a new regular file (a name taken by anything, a FIFO or a link
    // among them, is refused), so there is nothing to check and no open to keep from hanging.
    const int fd = ::openat(at_fd(dir), path.c_str(), O_CLOEXEC | O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return last_errno();
    out.fd = fd;
    return io_code::ok;
  }
  const int fd = ::openat(at_fd(dir), path.c_str(), kOpenFlags | O_RDWR | O_CREAT, 0666);
  if (fd < 0) return last_errno();
  return keep_regular_file(fd, out);
}

std::uint16_t PosixFileSystem::read(FileHandle file, void* dest, std::uint16_t count,
                                    std::uint16_t& done) {
  done = 0;
  auto* bytes = static_cast<char*>(dest);
  while (done < count) {
    const ssize_t n = ::read(file.fd, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_errno();
    }
    done = static_cast<std::uint16_t>(done + n);
    // A short read is the end of a regular file, and asking again would only hear so
    // once more; from a pipe it is what has arrived so far, and the caller asks again.
    if (n == 0 || done < count) break;
  }
  return io_code::ok;
}

std::uint16_t PosixFileSystem::write(FileHandle file, const void* src, std::uint16_t count,
                                     std::uint16_t& done) {
  done = 0;
  const auto* bytes = static_cast<const char*>(src);
  while (done < count) {
    const ssize_t n = ::write(file.fd, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_errno();
    }
    if (n == 0) break;  // nothing more fits: the caller sees a short write
    done = static_cast<std::uint16_t>(done + n);
  }
  return io_code::ok;
}

std::uint16_t PosixFileSystem::seek(FileHandle file, std::int32_t pos) {
  if (pos < 0) return failed(EINVAL);
  if (::lseek(file.fd, pos, SEEK_SET) < 0) return last_errno();
  return io_code::ok;
}

std::uint16_t PosixFileSystem::truncate(FileHandle file, std::int64_t size) {
  return ::ftruncate(file.fd, size) == 0 ? io_code::ok : last_errno();
}

std::uint16_t PosixFileSystem::size(FileHandle file, std::int64_t& out) {
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return last_errno();
  out = st.st_size;
  return io_code::ok;
}

std::uint16_t PosixFileSystem::close(FileHandle file) {
  // Never retried: on Linux the descriptor is released even when close reports an error,
  // and a second close could hit a descriptor opened meanwhile.
  if (::close(file.fd) != 0) return last_errno();
  return io_code::ok;
}

std::uint16_t PosixFileSystem::stat_at(DirHandle dir, std::string_view name, FileStat& out) {
  std::string path;
  if (!c_name(name, path)) return bad_name();
  struct stat st {};
  if (::fstatat(at_fd(dir), path.c_str(), &st, 0) != 0) return last_errno();
  fill_stat(st, out);
  return io_code::ok;
}

std::uint16_t PosixFileSystem::lstat_at(DirHandle dir, std::string_view name, FileStat& out) {
  std::string path;
  if (!c_name(name, path)) return bad_name();
  struct stat st {};
  if (::fstatat(at_fd(dir), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return last_errno();
  fill_stat(st, out);
  if (S_ISLNK(st.st_mode)) out.type = EntryType::unknown;
  return io_code::ok;
}

std::uint16_t PosixFileSystem::read_link(std::string_view name, std::string& target) {
  std::string path;
  if (!c_name(name, path)) return bad_name();
  // The link's size (from lstat) may change before it is read: grow until it fits.
  std::string buffer(256, '\0');
  while (true) {
    const ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (got < 0) return last_errno();
    if (static_cast<std::size_t>(got) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(got));
      target = std::move(buffer);
      return io_code::ok;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::uint16_t PosixFileSystem::list_dir_at(DirHandle dir, std::string_view name,
                                           const std::function<bool(const DirEntry&)>& visit) {
  std::string path;
  if (!c_name(name.empty() ? std::string_view(".") : name, path)) return bad_name();
  // A descriptor of its own for the listing: fdopendir takes it over, and the listing of
  // an opened directory must neither move nor close that directory's handle.
  const int fd = ::openat(at_fd(dir), path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_errno();
  std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(fd), ::closedir);
  if (!d) {
    const std::uint16_t code = last_errno();
    ::close(fd);
    return code;
  }
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (e == nullptr) return errno == 0 ? io_code::ok : last_errno();
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    EntryType type = EntryType::other;
    switch (e->d_type) {
      case DT_REG:
        type = EntryType::regular;
        break;
      case DT_DIR:
        type = EntryType::directory;
        break;
      case DT_LNK:
      case DT_UNKNOWN:
        type = EntryType::unknown;
        break;
      default:
        break;
    }
    if (!visit(DirEntry{name, type})) return io_code::ok;
  }
}

std::uint16_t PosixFileSystem::rename_no_replace_at(DirHandle dir, std::string_view from,
                                                    std::string_view to) {
  std::string old_path, new_path;
  if (!c_name(from, old_path) || !c_name(to, new_path)) return bad_name();
  const int fd = at_fd(dir);
  if (::renameat2(fd, old_path.c_str(), fd, new_path.c_str(), RENAME_NOREPLACE) == 0) {
    return io_code::ok;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return last_errno();
  // The file system cannot rename without replacing: a hard link fails on a taken name.
  if (::linkat(fd, old_path.c_str(), fd, new_path.c_str(), 0) != 0) return last_errno();
  // The file is in place under its new name; a stale old name is the lesser harm.
  ::unlinkat(fd, old_path.c_str(), 0);
  return io_code::ok;
}

std::uint16_t PosixFileSystem::rename_replacing(std::string_view from, std::string_view to) {
  std::string old_path, new_path;
  if (!c_name(from, old_path) || !c_name(to, new_path)) return bad_name();
  if (::rename(old_path.c_str(), new_path.c_str()) != 0) return last_errno();
  return io_code::ok;
}

std::uint16_t PosixFileSystem::set_mode(FileHandle file, std::uint32_t mode) {
  if (::fchmod(file.fd, static_cast<mode_t>(mode & 07777)) != 0) return last_errno();
  return io_code::ok;
}

std::uint16_t PosixFileSystem::unlink_at(DirHandle dir, std::string_view name) {
  std::string path;
  if (!c_name(name, path)) return bad_name();
  if (::unlinkat(at_fd(dir), path.c_str(), 0) != 0) return last_errno();
  return io_code::ok;
}

std::uint16_t PosixFileSystem::mkdir(std::string_view name) {
  std::string path;
  if (!c_name(name, path)) return bad_name();
  if (::mkdir(path.c_str(), 0777) != 0) return last_errno();
  return io_code::ok;
}

std::uint16_t PosixFileSystem::make_unique_file_at(DirHandle dir, std::string_view prefix,
                                                   std::string& name, FileHandle& out) {
  std::string path;
  if (!c_name(prefix, path)) return bad_name();
  if (!serial_started_) {
    // One random start per object, not one per file. The process number keeps the names
    // of programs on one machine apart; the random start makes those of programs on other
    // machines sharing the directory unlikely to meet, and when names meet, the exclusive
    // create says so and the next serial is tried.
    std::uint32_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
      random = static_cast<std::uint32_t>(::time(nullptr));
    }
    serial_ = random % 1000000000u;
    process_ = std::to_string(::getpid()) + "-";
    serial_started_ = true;
  }
  path += process_;
  const std::size_t stem = path.size();
  constexpr int kTries = 100;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    path.resize(stem);
    path += std::to_string(serial_);
    serial_ = (serial_ + 1) % 1000000000u;
    // Permissions as for any new file (the umask decides): a tosser running under another
    // account must be able to read the message.
    const int fd = ::openat(at_fd(dir), path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      name = std::move(path);
      out.fd = fd;
      return io_code::ok;
    }
    if (errno != EEXIST) return last_errno();
  }
  return failed(EEXIST);
}

std::uint16_t PosixFileSystem::watch_dir_at(DirHandle dir, std::string_view name, DirWatch& out) {
  out = DirWatch();
  std::string path;
  if (!c_name(name.empty() ? std::string_view(".") : name, path)) return bad_name();
  // inotify takes only a path. The descriptor's entry in /proc leads to the opened
  // directory itself, never through the name it was opened by.
  if (dir.is_open() && path.front() != '/') {
    path = "/proc/self/fd/" + std::to_string(dir.fd) + "/" + path;
  }
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return last_errno();
  constexpr std::uint32_t kNameChanges =
      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
  const int id = ::inotify_add_watch(fd, path.c_str(), kNameChanges | IN_ONLYDIR);
  if (id < 0) {
    const std::uint16_t code = last_errno();
    ::close(fd);
    return code;
  }
  out.fd = fd;
  out.dir_id = id;
  return io_code::ok;
}

std::uint16_t PosixFileSystem::watch_file_too(DirWatch& watch, std::string_view name) {
  std::string path;
  if (!watch.is_open()) return io_code::not_supported;
  if (!c_name(name, path)) return bad_name();
  // The same regular file before and after the watch begins: a name swapped for a link or
  // another file meanwhile would leave the watch on something else.
  struct stat before {
  }, after{};
  if (::lstat(path.c_str(), &before) != 0) return last_errno();
  if (!S_ISREG(before.st_mode)) return io_code::not_supported;
  constexpr std::uint32_t kFileChanges =
      IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
  const int id = ::inotify_add_watch(watch.fd, path.c_str(), kFileChanges);
  if (id < 0) return last_errno();
  if (::lstat(path.c_str(), &after) != 0 || after.st_dev != before.st_dev ||
      after.st_ino != before.st_ino) {
    ::inotify_rm_watch(watch.fd, id);
    return io_code::not_supported;
  }
  watch.file_id = id;
  return io_code::ok;
}

std::uint16_t PosixFileSystem::read_dir_changes(
    DirWatch watch, const std::function<void(std::string_view)>& changed, bool& complete) {
  complete = true;
  alignas(inotify_event) char buffer[16384];
  while (true) {
    const ssize_t got = ::read(watch.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return io_code::ok;  // nothing more reported
    if (got <= 0) {
      complete = false;
      return got < 0 ? last_errno() : io_code::ok;
    }
    for (ssize_t pos = 0; pos < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
      pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        complete = false;  // lost reports: nothing further can be trusted
        if (watch.file_id >= 0) changed({});
        continue;
      }
      if (event->wd != watch.dir_id && watch.dir_id >= 0) {
        if (event->wd == watch.file_id) changed({});  // any report of the watched file
        continue;
      }
      // The directory itself went away.
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        complete = false;
      }
      if (event->len > 0) changed(std::string_view(event->name));  // zero-padded name
    }
    // A read returns every report that fits: with room left for the longest one, nothing
    // more was waiting, and asking again would only hear so.
    constexpr ssize_t kLongestReport = sizeof(inotify_event) + NAME_MAX + 1;
    if (got <= static_cast<ssize_t>(sizeof buffer) - kLongestReport) return io_code::ok;
  }
}

void PosixFileSystem::unwatch(DirWatch watch) {
  if (watch.is_open()) ::close(watch.fd);
}

std::uint16_t PosixFileSystem::lock_exclusive(FileHandle file) {
  while (::flock(file.fd, LOCK_EX) != 0) {
    if (errno != EINTR) return last_errno();
  }
  return io_code::ok;
}

}  // namespace pellmor
