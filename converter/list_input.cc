#include "converter/list_input.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "converter/list_archive.h"
#include "converter/newest_list.h"
#include "converter/node_diff.h"
#include "files/file_stream.h"
#include "files/file_system.h"
#include "files/io_error.h"
#include "files/io_error_message.h"
#include "files/io_state.h"

namespace pellmor {

namespace {

// Enough of a file's start to know an archive by.
constexpr std::size_t kArchiveMagic = 32;
constexpr std::size_t kReadBlock = 60 * 1024;
constexpr char kEndOfFile = '\x1A';

// Hands out bytes already read from a source, then the rest of that source.
class ResumedSource final : public ByteSource {
 public:
  ResumedSource(std::string start, std::unique_ptr<ByteSource> rest)
      : start_(std::move(start)), rest_(std::move(rest)) {}
  bool read(char* buffer, std::size_t capacity, std::size_t& got) override {
    if (at_ < start_.size()) {
      got = std::min(capacity, start_.size() - at_);
      std::copy_n(start_.data() + at_, got, buffer);
      at_ += got;
      return true;
    }
    return rest_->read(buffer, capacity, got);
  }

 private:
  std::string start_;
  std::size_t at_ = 0;
  std::unique_ptr<ByteSource> rest_;
};

// Reads up to `limit` more bytes (all when 0) into `out`; false on a read error.
bool read_more(ByteSource& source, std::string& out, std::size_t limit = 0) {
  while (limit == 0 || out.size() < limit) {
    const std::size_t want = limit == 0 ? kReadBlock : std::min(kReadBlock, limit - out.size());
    const std::size_t had = out.size();
    out.resize(had + want);
    std::size_t got = 0;
    const bool ok = source.read(out.data() + had, want, got);
    out.resize(had + got);
    if (!ok) return false;
    if (got == 0) return true;
  }
  return true;
}

InputProblem refused(std::string line) {
  InputProblem problem;
  problem.kind = InputProblem::Kind::refused;
  problem.line = std::move(line);
  return problem;
}

// A failed read of a list, or of the directory the differences are looked for in.
InputProblem read_failed(FileSystem& fs, std::uint16_t code = last_io_error) {
  InputProblem problem;
  problem.kind = InputProblem::Kind::io_error;
  problem.code = code;
  problem.system_errno = fs.last_failure_errno();
  return problem;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Replaces an archive held in `bytes` by the list it carries.
InputProblem unpack_if_archive(const std::string& name, std::string& bytes) {
  switch (archive_kind(bytes)) {
    case ArchiveKind::none:
      return {};
    case ArchiveKind::arc:
      return refused(name + " is an ARC archive, which rollcall does not read: unpack it first");
    case ArchiveKind::zip:
      break;
  }
  UnpackedList list = unpack_list(bytes, name);
  switch (list.status) {
    case UnpackedList::Status::unpacked:
      bytes = std::move(list.bytes);
      return {};
    case UnpackedList::Status::empty:
      return refused(name + " is an empty archive");
    case UnpackedList::Status::several:
      return refused(name + " holds several files, none of them its list: " + joined(list.members));
    case UnpackedList::Status::no_reader:
      return refused(
          name + " is a ZIP archive, and libarchive cannot be loaded to read it: " + list.fault);
    case UnpackedList::Status::damaged:
      break;
  }
  return refused(name + " is a damaged archive: " + list.fault);
}

// A whole file, or the list in it when it is an archive.
InputProblem load_whole(FileSystem& fs, const std::string& name, std::string& bytes) {
  std::uint16_t code = 0;
  const std::unique_ptr<ByteSource> source = open_input_stream(fs, name, code);
  if (!source) {
    return refused("Error opening " + name + ": " +
                   io_error_message(code, fs.last_failure_errno()));
  }
  bytes.clear();
  if (!read_more(*source, bytes)) return read_failed(fs);
  return unpack_if_archive(name, bytes);
}

// The day number the list's first line gives ("... Day number 135 : 20577"), as written.
std::optional<std::string> day_number(std::string_view first_line) {
  if (!published_crc(first_line)) return std::nullopt;
  constexpr std::string_view kDay = "Day number ";
  std::string_view rest = first_line.substr(first_line.rfind(kDay) + kDay.size());
  rest = rest.substr(0, rest.find(' '));
  if (rest.size() > 3) return std::nullopt;
  return std::string(3 - rest.size(), '0') + std::string(rest);
}

// NODELIST.135 beside NODELIST.093 (or NODELIST.Z93): the list's name with the day of the
// list made from it, which its first line tells.
std::string made_list_name(const std::string& old_name,
                           const std::optional<std::string>& first_line) {
  if (!first_line || old_name == kStandardStreamName) return {};
  const std::optional<std::string> day = day_number(*first_line);
  const std::size_t dot = old_name.rfind('.');
  const std::size_t slash = old_name.rfind('/');
  const std::size_t stem_end =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? old_name.size()
                                                                              : dot;
  if (!day || stem_end == slash + 1) return {};
  return old_name.substr(0, stem_end) + "." + *day;
}

// The name a list is told by: its own, and the differences applied to it.
std::string told_name(const std::string& name, const std::vector<std::string>& applied) {
  return applied.empty() ? name : name + " with " + joined(applied);
}

// The first line of a list whose bytes are held up to its first line end at least (or
// whole); nothing for a list without lines.
std::optional<std::string> first_line_of(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFile));
  if (bytes.empty()) return std::nullopt;
  return std::string(bytes.substr(0, bytes.find_first_of("\r\n")));
}

// Reads on until `bytes` holds the list's whole first line; false on a read error.
bool read_first_line(ByteSource& source, std::string& bytes) {
  std::size_t looked = 0;
  while (bytes.find_first_of("\r\n\x1A", looked) == std::string::npos) {
    looked = bytes.size();
    if (!read_more(source, bytes, bytes.size() + kReadBlock)) return false;
    if (bytes.size() == looked) break;
  }
  return true;
}

// Passes the list on as the conversion reads it, and into the updated list beside it.
class KeepingSource final : public ByteSource {
 public:
  KeepingSource(std::unique_ptr<ByteSource> source, UpdatedListWriter& updated)
      : source_(std::move(source)), updated_(updated) {}
  bool read(char* buffer, std::size_t capacity, std::size_t& got) override {
    const bool ok = source_->read(buffer, capacity, got);
    if (ok) updated_.write(std::string_view(buffer, got));
    return ok;
  }

 private:
  std::unique_ptr<ByteSource> source_;
  UpdatedListWriter& updated_;
};

// Reads what is left of a source; false on a read error.
bool drain(ByteSource& source) {
  char buffer[16 * 1024];
  for (std::size_t got = 1; got > 0;) {
    if (!source.read(buffer, sizeof buffer, got)) return false;
  }
  return true;
}

// The list as the differences applied so far give it, each stage reading the one before.
class ListChain {
 public:
  ListChain(std::string name, std::unique_ptr<ByteSource> list,
            std::optional<std::string> first_line)
      : name_(std::move(name)), list_(std::move(list)), first_line_(std::move(first_line)) {}

  // Sets the difference `diff_name` to be applied to the list so far, whose first line it
  // must have.
  InputProblem apply(FileSystem& fs, const std::string& diff_name) {
    std::string difference;
    if (InputProblem problem = load_whole(fs, diff_name, difference);
        problem.kind != InputProblem::Kind::none) {
      return problem;
    }
    return apply_loaded(fs, diff_name, std::move(difference));
  }

  // The same, with the difference read already.
  InputProblem apply_loaded(FileSystem& fs, const std::string& diff_name, std::string difference) {
    const std::string told = told_name(name_, applied_names_);
    auto applier = std::make_unique<DiffApplier>(std::move(list_), std::move(difference));
    DiffApplier& stage = *applier;
    if (!stage.begin()) return read_failed(fs);
    if (stage.status() != DiffApplier::Status::applied) {
      // A fault of a difference before it comes first, as when each is applied in turn.
      if (InputProblem problem = verdict(fs, applied_); problem.kind != InputProblem::Kind::none) {
        return problem;
      }
      if (stage.status() == DiffApplier::Status::does_not_apply) {
        return refused(diff_name + " does not apply to " + told);
      }
      return refused(diff_name + " is damaged: " + stage.fault());
    }
    auto checked = std::make_unique<CrcCheckingSource>(std::move(applier));
    applied_names_.push_back(diff_name);
    applied_.push_back(
        AppliedDifference{diff_name, told_name(name_, applied_names_), &stage, checked.get()});
    first_line_ = stage.first_line();
    list_ = std::move(checked);
    return {};
  }

  const std::optional<std::string>& first_line() const { return first_line_; }
  const std::vector<std::string>& applied_names() const { return applied_names_; }
  std::vector<AppliedDifference> take_applied() { return std::move(applied_); }
  std::unique_ptr<ByteSource> take_list() { return std::move(list_); }

  // Reads each list to its end, the last first (it reads the ones before it), and tells the
  // first difference that did not fit or gave a list that does not match its number.
  static InputProblem verdict(FileSystem& fs, const std::vector<AppliedDifference>& applied) {
    for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
      if (!drain(*it->checked)) return read_failed(fs);
    }
    for (const AppliedDifference& difference : applied) {
      if (difference.applier->status() == DiffApplier::Status::damaged) {
        return refused(difference.name + " is damaged: " + difference.applier->fault());
      }
      if (const CrcCheck check = check_list_crc(difference.checked->crc()); !check.matches()) {
        return refused(crc_mismatch_line(difference.told, check));
      }
    }
    return {};
  }

 private:
  std::string name_;
  std::unique_ptr<ByteSource> list_;
  std::optional<std::string> first_line_;
  std::vector<std::string> applied_names_;
  std::vector<AppliedDifference> applied_;
};

// A difference found beside the list, read once: its bytes, unpacked when it is an archive,
// and its first line, which is the first line of the list it applies to.
struct FoundDifference {
  std::string name;
  std::string bytes;
  std::optional<std::string> first_line;
};

// The differences of `names` that can be read; one that cannot is passed over, as no
// list's difference.
std::vector<FoundDifference> read_differences(FileSystem& fs,
                                              const std::vector<std::string>& names) {
  std::vector<FoundDifference> found;
  for (const std::string& name : names) {
    FoundDifference difference{name, {}, {}};
    if (load_whole(fs, name, difference.bytes).kind != InputProblem::Kind::none) continue;
    difference.first_line = first_line_of(difference.bytes);
    found.push_back(std::move(difference));
  }
  return found;
}

// The differences left beside the list that are meant for a later list than the one
// converted: a week is missing between them, so they were not applied and the list is older
// than the sysop may think. One line each; differences for earlier lists (last weeks', whose
// changes the list holds already) are not told.
std::vector<std::string> skipped_differences(const std::vector<FoundDifference>& left,
                                             const std::string& list_first_line) {
  std::vector<std::string> lines;
  const std::optional<std::string> list_day = day_number(list_first_line);
  if (!list_day) return lines;
  constexpr int kDaysInYear = 366;
  for (const FoundDifference& difference : left) {
    if (!difference.first_line) continue;
    const std::optional<std::string> base_day = day_number(*difference.first_line);
    if (!base_day) continue;
    // Day numbers wrap at the year's end: a base up to half a year after the list's day
    // is a later list.
    const int ahead = (std::stoi(*base_day) - std::stoi(*list_day) + kDaysInYear) % kDaysInYear;
    if (ahead == 0 || ahead > kDaysInYear / 2) continue;
    lines.push_back(difference.name + " follows no list here (the list is day " + *list_day +
                    "): not applied");
  }
  return lines;
}

// The differences beside a list named by the newest-list rule that follow it, each found
// by its first line (the first line of the list it applies to), so that their order holds
// across the year's end.
InputProblem apply_found_differences(FileSystem& fs, const std::vector<std::string>& candidates,
                                     ListChain& chain, std::vector<std::string>& warnings) {
  std::vector<FoundDifference> left = read_differences(fs, candidates);
  while (chain.first_line()) {
    const std::string first_line = *chain.first_line();
    const auto next = std::find_if(left.begin(), left.end(), [&](const FoundDifference& d) {
      return d.first_line == first_line;
    });
    if (next == left.end()) {
      warnings = skipped_differences(left, first_line);
      return {};
    }
    FoundDifference difference = std::move(*next);
    left.erase(next);
    if (InputProblem problem = chain.apply_loaded(fs, difference.name, std::move(difference.bytes));
        problem.kind != InputProblem::Kind::none) {
      return problem;
    }
  }
  return {};
}

// The differences asked for, then those found beside the list, set to be applied as the
// list is read; and the list they give kept as it is read, when asked for.
InputProblem prepare_chain(FileSystem& fs, const InputRequest& request, ListChain& chain,
                           const std::vector<std::string>& candidates, bool archive,
                           PreparedInput& out) {
  for (const std::string& difference : request.differences) {
    if (InputProblem problem = chain.apply(fs, difference);
        problem.kind != InputProblem::Kind::none) {
      return problem;
    }
  }
  if (!candidates.empty()) {
    if (InputProblem problem = apply_found_differences(fs, candidates, chain, out.warnings);
        problem.kind != InputProblem::Kind::none) {
      return problem;
    }
  }
  const bool applied = !chain.applied_names().empty();
  out.name = told_name(request.name, chain.applied_names());
  std::unique_ptr<ByteSource> list = chain.take_list();
  if (request.keep_made && (archive || applied)) {
    out.made_name = made_list_name(request.name, chain.first_line());
    // A list made from differences is the base of next week's, and is kept or the run
    // says why not; an archive's list is a copy, kept only when its day names it.
    out.made = !out.made_name.empty() || applied;
    if (!out.made_name.empty()) {
      out.updated = std::make_unique<UpdatedListWriter>(fs, out.made_name);
      list = std::make_unique<KeepingSource>(std::move(list), *out.updated);
    }
  }
  out.applied = chain.take_applied();
  if (applied) {
    // The last difference's list is checked as it is made: its number is that of the list.
    out.checked = out.applied.back().checked;
    out.source = std::move(list);
  } else {
    auto checked = std::make_unique<CrcCheckingSource>(std::move(list));
    out.checked = checked.get();
    out.source = std::move(checked);
  }
  return {};
}

}  // namespace

bool CrcCheckingSource::read(char* buffer, std::size_t capacity, std::size_t& got) {
  const bool ok = source_->read(buffer, capacity, got);
  crc_.feed(std::string_view(buffer, got));
  return ok;
}

std::string crc_mismatch_line(const std::string& name, const CrcCheck& check) {
  return name + ": CRC " + std::to_string(check.published) + " on its first line, " +
         std::to_string(check.computed) + " computed: the list may be damaged";
}

InputProblem prepare_input(FileSystem& fs, const InputRequest& request, PreparedInput& out) {
  out.name = request.name;
  std::uint16_t code = 0;
  std::unique_ptr<ByteSource> source = open_input_stream(fs, request.name, code);
  if (!source) {
    return refused("Error opening " + request.name + ": " +
                   io_error_message(code, fs.last_failure_errno()));
  }
  std::vector<std::string> candidates;
  if (request.find_differences) {
    if (const std::uint16_t code = numbered_differences(fs, request.typed, candidates);
        code != io_code::ok) {
      return read_failed(fs, code);
    }
  }
  std::string start;
  if (!read_more(*source, start, kArchiveMagic)) return read_failed(fs);
  const bool archive = archive_kind(start) != ArchiveKind::none;
  if (!archive && request.differences.empty() && candidates.empty()) {
    auto checked = std::make_unique<CrcCheckingSource>(
        std::make_unique<ResumedSource>(std::move(start), std::move(source)));
    out.checked = checked.get();
    out.source = std::move(checked);
    return {};
  }

  if (archive) {
    // Unpacked in memory: the archive and its list are held whole.
    std::string bytes = std::move(start);
    FileStat st;
    if (fs.stat(request.name, st) == io_code::ok && st.type == EntryType::regular) {
      bytes.reserve(static_cast<std::size_t>(st.size) + 1);
    }
    if (!read_more(*source, bytes)) return read_failed(fs);
    source.reset();
    if (InputProblem problem = unpack_if_archive(request.name, bytes);
        problem.kind != InputProblem::Kind::none) {
      return problem;
    }
    std::optional<std::string> first = first_line_of(bytes);
    ListChain chain(request.name, std::make_unique<StringByteSource>(std::move(bytes), kReadBlock),
                    std::move(first));
    return prepare_chain(fs, request, chain, candidates, true, out);
  }
  // Read as the differences are applied; the first line is read ahead, to find them by.
  if (!read_first_line(*source, start)) return read_failed(fs);
  std::optional<std::string> first = first_line_of(start);
  ListChain chain(request.name,
                  std::make_unique<ResumedSource>(std::move(start), std::move(source)),
                  std::move(first));
  return prepare_chain(fs, request, chain, candidates, false, out);
}

InputProblem finish_input(FileSystem& fs, PreparedInput& input) {
  return ListChain::verdict(fs, input.applied);
}

}  // namespace pellmor
