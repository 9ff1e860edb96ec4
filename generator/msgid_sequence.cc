/*
 * Hands out serials from a block held in memory and goes to the sequence file when that block is
 * used up. next() then calls reserve(), which under the lock reads the stored serial, writes back
 * the one that follows the block and closes the file; next_ and left_ change after all that has
 * succeeded. check() reads the file by the same rules, without the lock and without writing. A
 * failure passes through fail(), whose failed_step_ picks the wording in error_line(), so ask for
 * the line before the next call.
 */
#include "generator/msgid_sequence.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "files/file_system.h"
#include "files/file_utils.h"
#include "files/io_error.h"
#include "files/io_error_message.h"

namespace pellmor {

namespace {

constexpr std::string_view kStateDirectory = "pellmor";
constexpr std::string_view kSequenceFileName = "msgid.seq";
// The file holds the next free serial as 8 hex digits and a line end.
constexpr std::size_t kRecordSize = 9;
// More than any sequence file holds; a longer file is not one.
constexpr std::uint16_t kReadLimit = 64;
// next()'s code when the file holds something other than a serial. No system code has it.
constexpr std::uint16_t kBadContents = 3000;

// Pads with zeros to a fixed width: 0x1f gives "0000001f", which with its line end makes the 9
// bytes of kRecordSize.
std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The serial a file holds: 1 to 8 hex digits between blanks and line ends. Empty (a file
// just made, or left empty by a failed first write) is nothing; anything else is refused.
bool parse_serial(std::string_view text, std::optional<std::uint32_t>& serial) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  serial.reset();
  if (text.empty()) return true;
  // Eight digits of 4 bits fill the 32 bits, so the shift below loses nothing; "ABC" grows as 0xa,
  // 0xab, 0xabc.
  if (text.size() > 8) return false;
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  serial = value;
  return true;
}

// Keeps the slash, so "/msgid.seq" gives "/" and not an empty string, which is left for a bare
// file name.
std::string parent_directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::optional<std::string> default_msgid_sequence_path(const char* xdg_state_home,
                                                       const char* home) {
  std::string base;
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') {
    base = xdg_state_home;
  } else if (home != nullptr && home[0] != '\0') {
    base = std::string(home);
    if (base.back() != '/') base += '/';
    base += ".local/state";
  } else {
    return std::nullopt;
  }
  if (base.back() != '/') base += '/';
  return base + std::string(kStateDirectory) + "/" + std::string(kSequenceFileName);
}

Text msgid_line(const NetAddress& from, std::uint32_t serial) {
  // The escape ends at the M, which is no hex digit, and so gives the single byte 1.
  return Text("\x01MSGID: ") + address_text(from) + " " + hex8(serial);
}

MsgidSequence::MsgidSequence(FileSystem& fs, std::string path, std::uint32_t first_when_new,
                             std::uint32_t expected, bool make_directory)
    : fs_(fs),
      path_(std::move(path)),
      first_when_new_(first_when_new),
      expected_(expected),
      make_directory_(make_directory) {}

std::uint16_t MsgidSequence::next(std::uint32_t& serial) {
  if (left_ == 0) {
    // On failure `serial` is untouched and left_ stays 0, so the next call tries the reservation
    // again.
    if (const std::uint16_t code = reserve()) return code;
  }
  serial = next_++;  // past 0xffffffff the serials start again at 0
  --left_;
  ++handed_out_;
  return 0;
}

std::uint16_t MsgidSequence::check(std::uint32_t* next_serial) {
  FileHandle file;
  const std::uint16_t opened = fs_.open(path_, OpenAccess::read, file);
  if (opened == io_code::file_not_found) {
    const std::string directory = parent_directory(path_);
    // Set before the directory is looked at, so the caller gets this serial even when the check
    // then fails.
    if (next_serial != nullptr) *next_serial = first_when_new_;
    if (make_directory_ || directory_exists(fs_, directory)) return 0;
    return fail(Step::open, io_code::file_not_found);  // as making the file would find
  }
  if (opened != 0) return fail(Step::open, opened);
  char buffer[kReadLimit];
  std::uint16_t got = 0;
  const std::uint16_t read = fs_.read(file, buffer, kReadLimit, got);
  fs_.close(file);
  if (read != 0) return fail(Step::read, read);
  std::optional<std::uint32_t> stored;
  // A full buffer means that the file may go on past what was read, so it is refused without
  // parsing.
  if (got == kReadLimit || !parse_serial(std::string_view(buffer, got), stored)) {
    return fail(Step::bad_contents, kBadContents);
  }
  if (next_serial != nullptr) *next_serial = stored.value_or(first_when_new_);
  return 0;
}

std::uint16_t MsgidSequence::fail(Step step, std::uint16_t code) {
  failed_step_ = step;
  // Callers take 0 for success, so a failure that comes with code 0 is turned into disk_full.
  return code != 0 ? code : io_code::disk_full;
}

std::uint16_t MsgidSequence::reserve() {
  // With 2500 expected the blocks are 1000, 1000 and 500; after that each reservation takes 1. The
  // comparison also keeps the unsigned subtraction from wrapping.
  const std::uint32_t wanted = expected_ > handed_out_ ? expected_ - handed_out_ : 1;
  const std::uint32_t block = std::min(wanted, kMaxBlock);

  // The result is not looked at: if the directory is still missing, create() below fails and
  // supplies the code to report.
  if (make_directory_) make_path(fs_, parent_directory(path_));
  FileHandle file;
  // Made when missing, never emptied: another run may be reading it right now.
  if (const std::uint16_t code = fs_.create(path_, false, file)) return fail(Step::open, code);
  // Closing the file on every way out releases the lock.
  struct Closer {
    FileSystem& fs;
    FileHandle& file;
    ~Closer() {
      if (file.is_open()) fs.close(file);
    }
  } closer{fs_, file};

  // Must come before the read: two runs that both read 00000010 before either wrote would hand out
  // the same serials.
  if (const std::uint16_t code = fs_.lock_exclusive(file)) return fail(Step::lock, code);

  char buffer[kReadLimit];
  std::uint16_t got = 0;
  if (const std::uint16_t code = fs_.read(file, buffer, kReadLimit, got)) {
    return fail(Step::read, code);
  }
  std::optional<std::uint32_t> stored;
  if (got == kReadLimit || !parse_serial(std::string_view(buffer, got), stored)) {
    return fail(Step::bad_contents, kBadContents);
  }
  const std::uint32_t first = stored.value_or(first_when_new_);

  // The sum wraps at 32 bits just as next_ does: a block of 3 from fffffffe stores 00000001.
  const std::string record = hex8(first + block) + "\n";
  std::uint16_t written = 0;
  // The read moved the file position; without going back the record would land behind the old one.
  if (const std::uint16_t code = fs_.seek(file, 0)) return fail(Step::write, code);
  if (const std::uint16_t code =
          fs_.write(file, record.data(), static_cast<std::uint16_t>(kRecordSize), written)) {
    return fail(Step::write, code);
  }
  if (written != kRecordSize) return fail(Step::write, io_code::disk_full);
  // Old contents may be longer than the record: twelve blanks and "1f" would leave "1f" behind it,
  // and the next read would refuse the file.
  if (const std::uint16_t code = fs_.truncate(file, kRecordSize)) return fail(Step::write, code);
  // Taking the handle out of `file` keeps Closer from closing it a second time, also when this
  // close fails.
  const FileHandle closing = std::exchange(file, FileHandle{});
  // The block counts only once the file says it is taken.
  if (const std::uint16_t code = fs_.close(closing)) return fail(Step::write, code);

  next_ = first;
  left_ = block;
  failed_step_ = Step::none;
  return 0;
}

std::string MsgidSequence::error_line(std::uint16_t code) const {
  switch (failed_step_) {
    case Step::open:
      return "Error opening " + path_ + ": " + io_error_message(code);
    case Step::lock:
      return "Error locking " + path_ + ": " + io_error_message(code);
    case Step::read:
      return "Error reading " + path_ + ": " + io_error_message(code);
    // `code` is left out of this line, since kBadContents is no system code that
    // io_error_message() could word.
    case Step::bad_contents:
      return "Error reading " + path_ + ": not a MSGID sequence file (8 hex digits expected)";
    case Step::write:
    case Step::none:
      break;
  }
  return "Error writing " + path_ + ": " + io_error_message(code);
}

}  // namespace pellmor
