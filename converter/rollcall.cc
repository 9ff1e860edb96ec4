#include "converter/rollcall.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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
    "            writes the list to standard output, once the whole conversion",
    "            succeeded. With several NodeLists (the last name is the MailList),",
    "            all are converted in order into the one list.",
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

// One list to convert: the name it is told by (the newest day file when the name stood for
// one), the stream it is read from, and what its pass did.
struct InputList {
  std::string name;
  std::unique_ptr<ByteSource> source;
  ConversionResult result;
};

class Run {
 public:
  Run(FileSystem& fs, Console& lines) : fs_(fs), lines_(lines) {}

  // The last name is the output; every name before it is an input, converted in order
  // into that one output.
  int convert(const RollcallCommand& command) {
    const std::string& output_name = command.names.back();
    std::vector<InputList> inputs;
    bool standard_input = false;
    for (std::size_t i = 0; i + 1 < command.names.size(); ++i) {
      std::string name = command.names[i];
      if (name == kStandardStreamName) {
        // A second reading would find it at its end, and convert nothing.
        if (standard_input) return refused("Standard input (-) can be read only once");
        standard_input = true;
      } else if (std::optional<std::string> newest = newest_numbered_list(fs_, name)) {
        // When the list names no file, the newest NAME.NNN of the week is read, and named.
        name = std::move(*newest);
      }
      if (same_list_file(fs_, name, output_name)) {
        return refused("Input and output are the same file");
      }
      inputs.push_back(InputList{std::move(name), nullptr, {}});
    }
    // The inputs first: when one cannot be read, no output is looked at or made.
    for (InputList& input : inputs) {
      std::uint16_t code = 0;
      input.source = open_input_stream(fs_, input.name, code);
      if (!input.source) {
        return refused("Error opening " + input.name + ": " +
                       io_error_message(code, fs_.last_failure_errno()));
      }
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

    TextWriter writer(output.sink());
    WrittenAddresses written;  // across the inputs, for --unique
    for (InputList& input : inputs) {
      TextReader reader(*input.source, kListBlock);
      input.result = convert_list(reader, writer, command.selection, &written);
      const ConversionResult& result = input.result;
      if (result.read_failed || result.write_failed) {
        const int errno_value = fs_.last_failure_errno();
        output.discard();
        return fatal_io_error(last_io_error, errno_value);
      }
      if (result.zero_byte_line != 0) {
        output.discard();
        return refused(input.name + ":" + std::to_string(result.zero_byte_line) +
                       ": contains a 0 byte");
      }
    }
    if (!each_input_gave_a_list(inputs)) {
      output.discard();
      return rollcall_exit::refused;
    }
    bool failed_in_close = false;
    if (!output.commit(failed_in_close)) {
      if (failed_in_close) return fatal_io_error(output.code(), output.system_errno());
      return cannot_create(output_name, output);
    }
    for (const InputList& input : inputs) {
      show_closing_line(input.name, input.result, command.selection);
    }
    return rollcall_exit::ok;
  }

 private:
  // An input in which no line of a list was found was named by mistake; the run as a whole
  // must give an entry. One line for each input that fails either; false when there was one.
  // An input whose entries the chosen words all left out is no mistake when another
  // input gave some.
  bool each_input_gave_a_list(const std::vector<InputList>& inputs) {
    std::size_t entries = 0;
    for (const InputList& input : inputs) entries += input.result.entries();
    bool all_gave = true;
    for (const InputList& input : inputs) {
      const ConversionResult& result = input.result;
      const bool a_list = result.is_nodelist || result.is_pointlist;
      if (result.entries() == 0 && (entries == 0 || !a_list)) {
        lines_.write_error_line("No nodes or points found in " + input.name);
        all_gave = false;
      }
    }
    return all_gave;
  }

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
      !command.help && command.names.size() >= 2 && command.names.back() == kStandardStreamName;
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
    return rollcall_exit::usage;
  }
  return Run(fs, lines).convert(command);
}

}  // namespace pellmor
