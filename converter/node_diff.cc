#include "converter/node_diff.h"

#include <optional>

namespace pellmor {

namespace {

constexpr char kEndOfFile = '\x1A';
// No list has a billion lines; more digits are no count.
constexpr std::size_t kMaxCountDigits = 9;

struct Command {
  char kind = 0;  // 'A', 'C' or 'D'
  std::size_t count = 0;
};

// "A3", "C 185": the letter, blanks allowed before the count and after it.
std::optional<Command> read_command(std::string_view line) {
  if (line.empty() || (line[0] != 'A' && line[0] != 'C' && line[0] != 'D')) return std::nullopt;
  Command command;
  command.kind = line[0];
  line.remove_prefix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.empty() || line.size() > kMaxCountDigits) return std::nullopt;
  for (const char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    command.count = command.count * 10 + static_cast<std::size_t>(c - '0');
  }
  return command;
}

DiffResult damaged(std::size_t line_number, std::string_view what) {
  DiffResult result;
  result.status = DiffResult::Status::damaged;
  result.fault = "line " + std::to_string(line_number) + ": " + std::string(what);
  return result;
}

}  // namespace

std::vector<std::string_view> published_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFile));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

DiffResult apply_difference(std::string_view list, std::string_view difference) {
  const std::vector<std::string_view> old_lines = published_lines(list);
  const std::vector<std::string_view> diff_lines = published_lines(difference);
  if (diff_lines.empty()) return damaged(1, "it is empty");
  if (old_lines.empty() || diff_lines[0] != old_lines[0]) {
    DiffResult result;
    result.status = DiffResult::Status::does_not_apply;
    return result;
  }

  DiffResult result;
  result.list.reserve(list.size() + difference.size());
  const auto add_line = [&result](std::string_view line) {
    result.list += line;
    result.list += "\r\n";
  };
  std::size_t old_at = 0;
  for (std::size_t at = 1; at < diff_lines.size();) {
    const std::size_t line_number = at + 1;
    const std::optional<Command> command = read_command(diff_lines[at]);
    if (!command) {
      return damaged(line_number, "\"" + std::string(diff_lines[at]) +
                                      "\" is no command (A, C or D and a count)");
    }
    ++at;
    const std::string text = std::string(1, command->kind) + std::to_string(command->count);
    if (command->kind == 'A') {
      if (command->count > diff_lines.size() - at) {
        return damaged(line_number, text + " runs past the end of the difference");
      }
      for (std::size_t i = 0; i < command->count; ++i) add_line(diff_lines[at++]);
      continue;
    }
    if (command->count > old_lines.size() - old_at) {
      return damaged(line_number, text + " runs past the end of the old list");
    }
    if (command->kind == 'C') {
      for (std::size_t i = 0; i < command->count; ++i) add_line(old_lines[old_at + i]);
    }
    old_at += command->count;
  }
  if (old_at < old_lines.size()) {
    return damaged(diff_lines.size(), "it ends before the old list does (" +
                                          std::to_string(old_lines.size() - old_at) +
                                          " lines of it left)");
  }
  result.list += kEndOfFile;
  return result;
}

}  // namespace pellmor
