#include "converter/output_list.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/file_stream.h"
#include "files/io_error.h"
#include "files/io_state.h"

namespace pellmor {

namespace {

// How the lines of nodelists and pointlists begin; an address list line begins with a
// name, and its lines hold neither a comma nor a semicolon unless a name does. Compared
// exactly, as the lists write them.
constexpr std::string_view kKeywords[] = {"Zone", "Region", "Host", "Hub",  "Pvt",
                                          "Hold", "Down",   "Boss", "Point"};
constexpr std::size_t kLongestKeyword = 6;

// The directory part of a name, with its final '/'; "" for the current directory.
std::string directory_of(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}

// New files are made in the list's own directory, so that the rename stays on one file
// system, under a hidden name that tells who made it: ".rollcall~" PID "-" SERIAL.
constexpr std::string_view kNewFileStart = ".rollcall~";

// How long a new file stays untouched before a later run takes it for the leftover of a
// run that was killed, and removes it: a conversion takes seconds; maildir's rule for its
// tmp/ directory, which pelm follows for its own, is the same 36 hours.
constexpr std::int64_t kStaleNewFileAge = 36 * 60 * 60;

// A run of at least one digit from `at`; npos when there is none.
std::size_t after_digits(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end > at ? end : std::string_view::npos;
}

// A name this program gives its new files: ".rollcall~" (or ".rollcall", as earlier
// versions wrote it), digits, "-", digits.
bool is_new_file_name(std::string_view name) {
  constexpr std::string_view kOldStart = ".rollcall";
  if (!name.starts_with(kOldStart)) return false;
  std::size_t at = kOldStart.size();
  if (name.substr(at).starts_with('~')) ++at;
  at = after_digits(name, at);
  if (at == std::string_view::npos || at >= name.size() || name[at] != '-') return false;
  return after_digits(name, at + 1) == name.size();
}

// Symbolic links are followed at most this deep (the system's own limit on Linux).
constexpr int kMostLinks = 40;

}  // namespace

OutputList::~OutputList() { discard(); }

OutputList::Refusal OutputList::refuse(Refusal why, std::uint16_t code) {
  code_ = code;
  errno_ = fs_.last_failure_errno();
  return why;
}

OutputList::Refusal OutputList::inspect() {
  if (name_ == kStandardStreamName) {
    stream_ = true;
    return Refusal::none;
  }
  if (const Refusal why = follow_links(); why != Refusal::none) return why;
  FileStat st;
  const std::uint16_t code = fs_.stat(name_, st);
  if (code == io_code::file_not_found) return Refusal::none;  // a new list
  if (code != io_code::ok) return refuse(Refusal::cannot_create, code);
  if (st.type == EntryType::directory) {
    const Refusal why = refuse(Refusal::cannot_create, dos_error_code(EISDIR));
    errno_ = EISDIR;
    return why;
  }
  if (st.type != EntryType::regular) {
    stream_ = true;
    return Refusal::none;
  }
  // Opened for writing too: a file this program could not have written over before
  // (read-only, say) is not replaced now either.
  FileHandle file;
  const std::uint16_t open_code = fs_.open(name_, OpenAccess::read_write, file);
  if (open_code != io_code::ok) return refuse(Refusal::cannot_create, open_code);
  bool holds = false;
  if (!holds_nodelist_lines(file, holds)) return Refusal::read_failed;
  if (holds) return Refusal::looks_like_nodelist;
  replaces_ = true;
  mode_ = st.mode;
  return Refusal::none;
}

OutputList::Refusal OutputList::follow_links() {
  for (int depth = 0; depth <= kMostLinks; ++depth) {
    FileStat st;
    const std::uint16_t code = fs_.lstat(name_, st);
    if (code == io_code::file_not_found) return Refusal::none;  // a new list
    if (code != io_code::ok) return refuse(Refusal::cannot_create, code);
    if (st.type != EntryType::unknown) return Refusal::none;
    std::string target;
    const std::uint16_t link_code = fs_.read_link(name_, target);
    // No link after all (a file system that does not tell types): the name is the file.
    if (link_code == io_code::not_supported) return Refusal::none;
    if (link_code != io_code::ok) return refuse(Refusal::cannot_create, link_code);
    name_ = target.starts_with('/') ? target : directory_of(name_) + target;
  }
  const Refusal why = refuse(Refusal::cannot_create, dos_error_code(ELOOP));
  errno_ = ELOOP;
  return why;
}

void OutputList::remove_stale_new_files() {
  const std::string directory = directory_of(name_);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // Looked at after the listing: removing names while the directory is read could make
  // the listing pass over others.
  std::vector<std::string> candidates;
  fs_.list_dir(directory, [&](const DirEntry& entry) {
    if (is_new_file_name(entry.name)) candidates.emplace_back(entry.name);
    return true;
  });
  for (const std::string& name : candidates) {
    const std::string path = directory + name;
    FileStat st;
    // Never a link or anything but a file, and only when nobody changed it for so long.
    if (fs_.lstat(path, st) == io_code::ok && st.type == EntryType::regular &&
        now - st.mtime >= kStaleNewFileAge) {
      fs_.unlink(path);
    }
  }
}

bool OutputList::holds_nodelist_lines(FileHandle file, bool& holds) {
  // Only commas and semicolons are looked at closely, each found with memchr: an address
  // list of any length costs little more than its reading. The last bytes of a block are
  // kept before the next one, so that a keyword and its comma, or a ';' and its letter,
  // may stand on either side of a block boundary.
  const std::unique_ptr<ByteSource> source = byte_source_over(fs_, file);
  constexpr std::size_t kKept = kLongestKeyword + 1;
  constexpr std::size_t kBlock = 60 * 1024;
  std::string buffer(kKept + kBlock, '\0');
  std::size_t kept = 0;    // bytes of the blocks before, at the front of the buffer
  bool file_start = true;  // the buffer begins with the file's first byte
  holds = false;
  while (true) {
    std::size_t got = 0;
    if (!source->read(buffer.data() + kept, kBlock, got)) {
      code_ = last_io_error;
      errno_ = fs_.last_failure_errno();
      return false;
    }
    const char* const bytes = buffer.data();
    const char* const end = bytes + kept + got;
    const auto line_starts_at = [&](const char* at) {
      return at == bytes ? file_start : at[-1] == '\r' || at[-1] == '\n';
    };
    // A comma among the new bytes that ends a keyword at the start of a line.
    for (const char* at = bytes + kept;
         (at = static_cast<const char*>(std::memchr(at, ',', end - at))) != nullptr; ++at) {
      for (const std::string_view keyword : kKeywords) {
        if (at - bytes >= static_cast<std::ptrdiff_t>(keyword.size()) &&
            std::string_view(at - keyword.size(), keyword.size()) == keyword &&
            line_starts_at(at - keyword.size())) {
          holds = true;
          return true;
        }
      }
    }
    // ";A" and ";S" begin the comment lines of nodelists and pointlists. A ';' that is the
    // last byte of a block is judged with the next one, in whose kept bytes it stands.
    for (const char* at = bytes + (kept == 0 ? 0 : kept - 1);
         (at = static_cast<const char*>(std::memchr(at, ';', end - at))) != nullptr; ++at) {
      if (at + 1 < end && (at[1] == 'A' || at[1] == 'S') && line_starts_at(at)) {
        holds = true;
        return true;
      }
    }
    if (got == 0) return true;
    const std::size_t size = kept + got;
    const std::size_t keep = std::min(size, kKept);
    if (size > keep) file_start = false;
    std::memmove(buffer.data(), bytes + size - keep, keep);
    kept = keep;
  }
}

OutputList::Refusal OutputList::open() {
  std::uint16_t code = io_code::ok;
  if (stream_) {
    // Opened now, so that a stream that cannot be written is told before the conversion.
    stream_sink_ = open_output_stream(fs_, name_, code);
    if (!stream_sink_) return refuse(Refusal::cannot_create, code);
    sink_ = std::make_unique<StringByteSink>();
    return Refusal::none;
  }
  remove_stale_new_files();
  FileHandle file;
  code = fs_.make_unique_file(directory_of(name_) + std::string(kNewFileStart), new_name_, file);
  if (code != io_code::ok) return refuse(Refusal::cannot_create, code);
  // The list keeps the permissions it had; where the file system keeps none, the new
  // file's own are as good.
  if (replaces_) fs_.set_mode(file, mode_);
  sink_ = byte_sink_over(fs_, file);
  return Refusal::none;
}

bool OutputList::commit(bool& failed_in_close) {
  if (stream_) {
    const std::string& held = static_cast<StringByteSink&>(*sink_).bytes();
    failed_in_close = !stream_sink_->write(held.data(), held.size()) || !stream_sink_->close();
    if (failed_in_close) {
      code_ = last_io_error;
      errno_ = fs_.last_failure_errno();
    }
    discard();
    return !failed_in_close;
  }
  failed_in_close = !sink_->close();
  if (failed_in_close) {
    code_ = last_io_error;
    errno_ = fs_.last_failure_errno();
    discard();
    return false;
  }
  const std::uint16_t code = fs_.rename_replacing(new_name_, name_);
  if (code != io_code::ok) {
    refuse(Refusal::cannot_create, code);
    discard();
    return false;
  }
  new_name_.clear();
  return true;
}

void OutputList::discard() {
  sink_.reset();
  stream_sink_.reset();
  if (!new_name_.empty()) {
    fs_.unlink(new_name_);
    new_name_.clear();
  }
}

}  // namespace pellmor
