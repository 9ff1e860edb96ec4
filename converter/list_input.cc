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
// list made from it.
std::string made_list_name(const std::string& old_name, const std::string& made) {
  const std::vector<std::string_view> lines = published_lines(made);
  if (lines.empty() || old_name == kStandardStreamName) return {};
  const std::optional<std::string> day = day_number(lines.front());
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

// Applies one difference to `list`, which it must fit; the list it gives must match the
// check number of its first line. The difference joins `applied`.
InputProblem apply_one(FileSystem& fs, const std::string& list_name, const std::string& diff_name,
                       std::string& list, std::vector<std::string>& applied, ListCrc& crc) {
  const std::string told = told_name(list_name, applied);
  std::string difference;
  if (InputProblem problem = load_whole(fs, diff_name, difference);
      problem.kind != InputProblem::Kind::none) {
    return problem;
  }
  DiffResult result = apply_difference(list, difference);
  switch (result.status) {
    case DiffResult::Status::applied:
      break;
    case DiffResult::Status::does_not_apply:
      return refused(diff_name + " does not apply to " + told);
    case DiffResult::Status::damaged:
      return refused(diff_name + " is damaged: " + result.fault);
  }
  crc = ListCrc();
  crc.feed(result.list);
  const CrcCheck check = check_list_crc(crc);
  if (!check.matches()) {
    std::vector<std::string> with = applied;
    with.push_back(diff_name);
    return refused(crc_mismatch_line(told_name(list_name, with), check));
  }
  list = std::move(result.list);
  applied.push_back(diff_name);
  return {};
}

// The differences left beside the list that are meant for a later list than the one
// converted: a week is missing between them, so they were not applied and the list is older
// than the sysop may think. One line each; differences for earlier lists (last weeks', whose
// changes the list holds already) are not told.
std::vector<std::string> skipped_differences(FileSystem& fs,
                                             const std::vector<std::string>& candidates,
                                             const std::string& list_first_line) {
  std::vector<std::string> lines;
  const std::optional<std::string> list_day = day_number(list_first_line);
  if (!list_day) return lines;
  constexpr int kDaysInYear = 366;
  for (const std::string& name : candidates) {
    std::string difference;
    if (load_whole(fs, name, difference).kind != InputProblem::Kind::none) continue;
    const std::vector<std::string_view> diff_lines = published_lines(difference);
    if (diff_lines.empty()) continue;
    const std::optional<std::string> base_day = day_number(diff_lines.front());
    if (!base_day) continue;
    // Day numbers wrap at the year's end: a base up to half a year after the list's day
    // is a later list.
    const int ahead = (std::stoi(*base_day) - std::stoi(*list_day) + kDaysInYear) % kDaysInYear;
    if (ahead == 0 || ahead > kDaysInYear / 2) continue;
    lines.push_back(name + " follows no list here (the list is day " + *list_day +
                    "): not applied");
  }
  return lines;
}

// The differences beside a list named by the newest-list rule that follow it, each found
// by its first line (the first line of the list it applies to), so that their order holds
// across the year's end.
InputProblem apply_found_differences(FileSystem& fs, const InputRequest& request,
                                     std::vector<std::string> candidates, std::string& list,
                                     std::vector<std::string>& applied, ListCrc& crc,
                                     std::vector<std::string>& warnings) {
  while (true) {
    const std::vector<std::string_view> lines = published_lines(list);
    if (lines.empty()) return {};
    const std::string first_line(lines.front());
    bool found = false;
    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
      std::string difference;
      // One that cannot be read is passed over here; it is no list's difference.
      if (load_whole(fs, *it, difference).kind != InputProblem::Kind::none) continue;
      const std::vector<std::string_view> diff_lines = published_lines(difference);
      if (diff_lines.empty() || diff_lines.front() != first_line) continue;
      const std::string name = *it;
      candidates.erase(it);
      if (InputProblem problem = apply_one(fs, request.name, name, list, applied, crc);
          problem.kind != InputProblem::Kind::none) {
        return problem;
      }
      found = true;
      break;
    }
    if (!found) {
      warnings = skipped_differences(fs, candidates, first_line);
      return {};
    }
  }
}

}  // namespace

bool CrcCheckingSource::read(char* buffer, std::size_t capacity, std::size_t& got) {
  const bool ok = source_->read(buffer, capacity, got);
  if (!known_) crc_.feed(std::string_view(buffer, got));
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
    out.source = std::make_unique<CrcCheckingSource>(
        std::make_unique<ResumedSource>(std::move(start), std::move(source)));
    return {};
  }

  // Held whole: unpacked, or changed by the differences.
  std::string list = std::move(start);
  FileStat st;
  if (fs.stat(request.name, st) == io_code::ok && st.type == EntryType::regular) {
    list.reserve(static_cast<std::size_t>(st.size) + 1);
  }
  if (!read_more(*source, list)) return read_failed(fs);
  source.reset();
  if (InputProblem problem = unpack_if_archive(request.name, list);
      problem.kind != InputProblem::Kind::none) {
    return problem;
  }
  std::vector<std::string> applied;
  ListCrc made_crc;  // of the list the last difference gave
  for (const std::string& difference : request.differences) {
    if (InputProblem problem = apply_one(fs, request.name, difference, list, applied, made_crc);
        problem.kind != InputProblem::Kind::none) {
      return problem;
    }
  }
  if (!candidates.empty()) {
    if (InputProblem problem = apply_found_differences(fs, request, std::move(candidates), list,
                                                       applied, made_crc, out.warnings);
        problem.kind != InputProblem::Kind::none) {
      return problem;
    }
  }
  out.name = told_name(request.name, applied);
  if (request.keep_made && (archive || !applied.empty())) {
    out.made_name = made_list_name(request.name, list);
    // A list made from differences is the base of next week's, and is kept or the run
    // says why not; an archive's list is a copy, kept only when its day names it.
    if (!out.made_name.empty() || !applied.empty()) out.made = list;
  }
  auto bytes = std::make_unique<StringByteSource>(std::move(list), kReadBlock);
  if (applied.empty()) {
    out.source = std::make_unique<CrcCheckingSource>(std::move(bytes));
  } else {
    out.source = std::make_unique<CrcCheckingSource>(std::move(bytes), std::move(made_crc));
  }
  return {};
}

}  // namespace pellmor
