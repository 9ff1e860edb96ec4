#include "converter/rollcall.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "converter/convert_list.h"
#include "converter/list_crc.h"
#include "converter/list_input.h"
#include "converter/newest_list.h"
#include "converter/output_list.h"
#include "converter/rollcall_command.h"
#include "converter/updated_list.h"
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
    "            A NodeList may be a ZIP archive. The newest-list rule also finds",
    "            NodeList.Znn archives, and applies the NodeDiff.NNN (or .Znn) that",
    "            follow the list it found. A list whose first line ends in",
    "            \"Day number NNN : CRC\" is checked against that CRC.",
    "",
    "     Options, anywhere (write a file whose name begins with -- as ./--name):",
    "            --coordinators  Zone, Region, Host, Hub and Hold lines give entries too",
    "            --zone=LIST     only the zones listed (numbers separated by commas)",
    "            --region=LIST   only the regions listed",
    "            --net=LIST      only the nets listed",
    "            --flag=LIST     only systems with one of the flags (IBN, INA:host, ICQ)",
    "            --unique        every address once: the first entry wins",
    "            --apply=DIFF    apply the nodelist difference DIFF to the first NodeList",
    "                            (several: in the order given)",
    "            --update        keep the list made from differences or an archive",
    "                            beside the old one, under its own name (NODELIST.NNN)",
    "            --strict        refuse a list whose CRC does not match",
    "            --default-zone=N  the zone of entries no Zone or Boss line gives one",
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

// Whether two names, of files that need not exist yet, name one place: the same name in
// the same directory.
bool same_place(FileSystem& fs, const std::string& a, const std::string& b) {
  const auto directory = [](const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return std::string(".");
    return slash == 0 ? std::string("/") : name.substr(0, slash);
  };
  const auto base = [](const std::string& name) { return name.substr(name.rfind('/') + 1); };
  if (base(a) != base(b)) return false;
  FileStat da;
  FileStat db;
  return fs.stat(directory(a), da) == io_code::ok && fs.stat(directory(b), db) == io_code::ok &&
         da.device == db.device && da.inode == db.inode;
}

// One list to convert: the name it is told by (the newest day file when the name stood for
// one, and the differences applied to it), the stream it is read from, and what its pass
// did.
struct InputList {
  std::string name;
  InputRequest request;
  PreparedInput prepared;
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
      InputRequest request;
      request.typed = command.names[i];
      request.name = request.typed;
      if (request.name == kStandardStreamName) {
        // A second reading would find it at its end, and convert nothing.
        if (standard_input) return refused("Standard input (-) can be read only once");
        standard_input = true;
      } else if (std::optional<std::string> newest = newest_numbered_list(fs_, request.name)) {
        // When the list names no file, the newest NAME.NNN of the week is read, and named,
        // with the differences published after it.
        request.name = std::move(*newest);
        request.find_differences = true;
      }
      // The differences asked for are those of the first list (the nodelist).
      if (i == 0) request.differences = command.differences;
      request.keep_made = command.update;
      if (same_list_file(fs_, request.name, output_name)) {
        return refused("Input and output are the same file");
      }
      inputs.push_back(InputList{request.name, std::move(request), {}, {}});
    }
    // The inputs first: when one cannot be read, no output is looked at or made.
    for (InputList& input : inputs) {
      if (const InputProblem problem = prepare_input(fs_, input.request, input.prepared);
          problem.kind != InputProblem::Kind::none) {
        return input_problem(problem);
      }
      for (const std::string& line : input.prepared.warnings) lines_.write_error_line(line);
      input.name = input.prepared.name;
      // The updated list would be written, then the address list renamed over it.
      if (input.prepared.made && !input.prepared.made_name.empty() &&
          same_place(fs_, input.prepared.made_name, output_name)) {
        return refused("Output and updated list are the same file: " + input.prepared.made_name);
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
      TextReader reader(*input.prepared.source, kListBlock);
      reader.read_past_end_of_file_byte();  // lists joined end to end keep every line
      input.result = convert_list(reader, writer, command.selection, &written);
      const ConversionResult& result = input.result;
      // The differences applied on the way are told first: a list they did not make
      // whole is not this week's, whatever its conversion met.
      if (const InputProblem problem = finish_input(fs_, input.prepared);
          problem.kind != InputProblem::Kind::none) {
        output.discard();
        return input_problem(problem);
      }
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
    if (!each_input_gave_a_list(inputs) || !lists_checked(inputs, command.strict) ||
        (command.update && !updated_lists_kept(inputs))) {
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

  int input_problem(const InputProblem& problem) {
    if (problem.kind == InputProblem::Kind::io_error) {
      return fatal_io_error(problem.code, problem.system_errno);
    }
    return refused(problem.line);
  }

  // A list whose first line's check number does not match what was read is told; with
  // --strict it is not converted. False when one is refused.
  bool lists_checked(const std::vector<InputList>& inputs, bool strict) {
    bool all_pass = true;
    for (const InputList& input : inputs) {
      const CrcCheck check = check_list_crc(input.prepared.checked->crc());
      if (check.matches()) continue;
      lines_.write_error_line(crc_mismatch_line(input.name, check));
      if (strict) all_pass = false;
    }
    return all_pass;
  }

  // The lists made from differences or unpacked from archives, each beside the old one
  // under its own name. False when one cannot be kept.
  bool updated_lists_kept(const std::vector<InputList>& inputs) {
    for (const InputList& input : inputs) {
      if (!updated_list_kept(input)) return false;
    }
    return true;
  }

  bool updated_list_kept(const InputList& input) {
    const PreparedInput& prepared = input.prepared;
    if (!prepared.made) return true;
    if (prepared.made_name.empty()) {
      lines_.write_error_line("Cannot name the updated list of " + input.name +
                              ": its first line tells no day number");
      return false;
    }
    const UpdateResult update = prepared.updated->finish();
    switch (update.status) {
      case UpdateResult::Status::written:
        lines_.write_line_in_colour(Text("Updated list " + prepared.made_name + " written."),
                                    kDoneColour);
        return true;
      case UpdateResult::Status::already_there:
        return true;
      case UpdateResult::Status::taken:
        lines_.write_error_line(prepared.made_name + " holds another list: not replaced");
        return false;
      case UpdateResult::Status::failed:
        break;
    }
    lines_.write_error_line("Error creating " + prepared.made_name + ": " +
                            io_error_message(update.code, update.system_errno));
    return false;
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
