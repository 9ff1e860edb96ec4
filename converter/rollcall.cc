#include "converter/rollcall.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "converter/convert_list.h"
#include "converter/newest_list.h"
#include "converter/output_list.h"
#include "converter/rollcall_command.h"
#include "files/file_stream.h"
#include "files/file_system.h"
#include "files/io_error.h"
#include "files/io_error_message.h"
#include "files/io_state.h"
#include "ftn/text_file.h"
#include "ftn/version.h"

namespace pellmor {

namespace {

constexpr int kBannerColour = 15;
constexpr int kUsageColour = 11;
constexpr int kDoneColour = 14;

// The lists are read and written in blocks of this size: few system calls for a nodelist
// of megabytes, and within one transfer of the file services.
constexpr std::size_t kListBlock = 60 * 1024;

constexpr std::string_view kOptionLines[] = {
    "",
    "            NodeList may be - (standard input), a pipe or a device; when no file",
    "            has that name, the newest NodeList.NNN beside it is read. MailList -",
    "            writes the list to standard output.",
    "",
    "     Options, anywhere (write a file whose name begins with -- as ./--name):",
    "            --coordinators  Zone, Region, Host, Hub and Hold lines give entries too",
    "            --zone=LIST     only the zones listed (numbers separated by commas)",
    "            --region=LIST   only the regions listed",
    "            --net=LIST      only the nets listed",
    "            --flag=LIST     only systems with one of the flags (IBN, INA:host, ICQ)",
    "            --unique        every address once: the first entry wins",
    "            -h, -?, --help  this screen",
    "            --version       the version",
};

std::string plural(std::size_t count, std::string_view one, std::string_view more) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : more);
}

// The names as the file system is to look at them: "-" stands for a standard stream.
std::string looked_up(const std::string& name, std::string_view standard) {
  return name == kStandardStreamName ? std::string(standard) : name;
}

// True when both names lead to one regular file: reading it while it is replaced would
// convert nothing, or, for an output appended to, never end.
bool same_list_file(FileSystem& fs, const std::string& input, const std::string& output) {
  FileStat a;
  FileStat b;
  return fs.stat(looked_up(input, "/dev/stdin"), a) == io_code::ok &&
         fs.stat(looked_up(output, "/dev/stdout"), b) == io_code::ok &&
         a.type == EntryType::regular && b.type == EntryType::regular && a.device == b.device &&
         a.inode == b.inode;
}

class Run {
 public:
  Run(FileSystem& fs, Console& lines) : fs_(fs), lines_(lines) {}

  int convert(const RollcallCommand& command) {
    // When the list names no file, the newest NAME.NNN of the week is read, and named.
    std::string input_name = command.names[0];
    if (input_name != kStandardStreamName) {
      if (std::optional<std::string> newest = newest_numbered_list(fs_, input_name)) {
        input_name = std::move(*newest);
      }
    }
    const std::string& output_name = command.names[1];

    if (same_list_file(fs_, input_name, output_name)) {
      return refused("Input and output are the same file");
    }
    // The input first: when it cannot be read, no output is looked at or made.
    std::uint16_t code = 0;
    const std::unique_ptr<ByteSource> input = open_input_stream(fs_, input_name, code);
    if (!input) {
      return refused("Error opening " + input_name + ": " +
                     io_error_message(code, fs_.last_failure_errno()));
    }
    OutputList output(fs_, output_name);
    switch (output.inspect()) {
      case OutputList::Refusal::none:
        break;
      case OutputList::Refusal::looks_like_nodelist:
        return refused(output_name + " looks like a nodelist, not an address list: not replaced");
      case OutputList::Refusal::read_failed:
        return fatal_io_error(output.code(), output.system_errno());
      case OutputList::Refusal::cannot_create:
        return cannot_create(output_name, output);
    }
    if (output.open() != OutputList::Refusal::none) return cannot_create(output_name, output);

    TextReader reader(*input, kListBlock);
    TextWriter writer(output.sink());
    const ConversionResult result = convert_list(reader, writer, command.selection);
    if (result.read_failed || result.write_failed) {
      const int errno_value = fs_.last_failure_errno();
      output.discard();
      return fatal_io_error(last_io_error, errno_value);
    }
    if (result.zero_byte_line != 0) {
      output.discard();
      return refused(input_name + ":" + std::to_string(result.zero_byte_line) +
                     ": contains a 0 byte");
    }
    if (result.entries() == 0) {
      output.discard();
      return refused("No nodes or points found in " + input_name);
    }
    bool failed_in_close = false;
    if (!output.commit(failed_in_close)) {
      if (failed_in_close) return fatal_io_error(output.code(), output.system_errno());
      return cannot_create(output_name, output);
    }
    show_closing_line(input_name, result, command.selection);
    return rollcall_exit::ok;
  }

 private:
  int refused(std::string_view line) {
    lines_.write_error_line(line);
    return rollcall_exit::refused;
  }

  int cannot_create(const std::string& name, const OutputList& output) {
    return refused("Error creating " + name + ": " +
                   io_error_message(output.code(), output.system_errno()));
  }

  int fatal_io_error(std::uint16_t code, int system_errno) {
    lines_.write_error_line("Fatal I/O error: " + io_error_message(code, system_errno),
                            kNormalColour);
    return rollcall_exit::io_error;
  }

  void show_closing_line(const std::string& input_name, const ConversionResult& result,
                         const Selection& selection) {
    std::string line;
    if (result.is_nodelist) {
      line = "Nodelist ";
    } else if (result.is_pointlist) {
      line = "Pointlist ";
    } else {
      return;
    }
    line += input_name;
    line += " converted";
    if (selection.chosen()) {
      line += ": " + plural(result.entries(), "entry", "entries");
      if (selection.unique)
        line += ", " + plural(result.duplicates, "duplicate", "duplicates") + " dropped";
    }
    line += '.';
    lines_.write_line_in_colour(Text(line), kDoneColour);
  }

  FileSystem& fs_;
  Console& lines_;
};

}  // namespace

void show_rollcall_banner(Console& console) {
  console.write_line_in_colour(
      "Converter from node/point list to Pellmor's mail list, Version 1.0 for OS/2", kBannerColour);
  console.write_line_in_colour("Copyright (C) the Pellmor developers", kBannerColour);
}

void show_rollcall_usage(Console& console) {
  console.write_line_in_colour("     USAGE: ROLLCALL [NodeList] [MailList]", kUsageColour);
  console.write_line_in_colour("", kNormalColour);
  console.write_line_in_colour("            [NodeList] - nodelist or pointlist", kUsageColour);
  console.write_line_in_colour(
      "            [MailList] - file where addresses from node/point list are stored",
      kUsageColour);
}

int run_rollcall(const std::vector<std::string>& args, FileSystem& fs, Console& console,
                 Console& errors) {
  const RollcallCommand command = read_rollcall_command(args);
  if (command.version && !command.help) {
    console.write_line(Text("rollcall (Pellmor) ") + kPellmorVersion);
    return rollcall_exit::ok;
  }
  // With the list on standard output, everything else goes to standard error.
  const bool list_to_stdout =
      !command.help && command.names.size() >= 2 && command.names[1] == kStandardStreamName;
  Console& lines = list_to_stdout ? errors : console;
  show_rollcall_banner(lines);
  if (command.help) {
    show_rollcall_usage(lines);
    for (const std::string_view line : kOptionLines) {
      lines.write_line_in_colour(Text(line), line.empty() ? kNormalColour : kUsageColour);
    }
    return rollcall_exit::ok;
  }
  if (!command.error.empty()) {
    lines.write_error_line(command.error);
    return rollcall_exit::refused;
  }
  if (command.names.size() < 2) {
    show_rollcall_usage(lines);
    return rollcall_exit::ok;
  }
  return Run(fs, lines).convert(command);
}

}  // namespace pellmor
