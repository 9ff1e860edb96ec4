#include "msgarea/msg_dump.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>

#include "files/file_stream.h"
#include "files/file_utils.h"
#include "files/io_error.h"
#include "files/io_error_message.h"
#include "files/io_state.h"
#include "files/memory_file_system.h"
#include "files/name_lookup.h"
#include "ftn/clock.h"
#include "ftn/net_address.h"
#include "ftn/text_utils.h"
#include "ftn/version.h"
#include "msgarea/character_wrap.h"
#include "msgarea/display_charset.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_header.h"
#include "msgarea/sink_stream.h"
#include "packet/packed_message.h"
#include "packet/stored_form.h"

namespace pellmor {

namespace {

constexpr std::string_view kUsage = "Usage: msgdump [-w WIDTH] [-a] [-t NAME] DIR [NUMBER...]";
constexpr std::string_view kUsageScreen[] = {
    "msgdump shows the stored messages (*.msg) of a netmail directory as text,",
    "or the messages of a packet (*.pkt, *.?ut).",
    "",
    kUsage,
    "       msgdump [-w WIDTH] [-a] [-t NAME] PACKET [NUMBER...]",
    "",
    "  DIR        the message directory",
    "  PACKET     a packet file (*.pkt, *.?ut): its header, then its messages, counted",
    "             from 1",
    "  NUMBER...  only these messages; without them every message, in ascending order",
    "  -w WIDTH   wrap the text at WIDTH characters (default 79, at most 254)",
    "  -a         show the control lines too, their byte 1 as ^A",
    "  -t NAME    only the messages to NAME (\"_\" for a blank) not yet received",
    "  --raw      texts as stored, not converted from the charset a message names",
    "  -h, -?, --help  this screen",
    "  --version  the version",
    "",
    "Exit status: 0 every message shown, 1 the directory, the packet or a message",
    "missing, unreadable or damaged, 2 a wrong command line or output that could not be",
    "written.",
};
constexpr std::uint16_t kDefaultWidth = 79;

enum class Request { run, help, version };

// -h, -?, --help anywhere before "--" ask for the usage screen; --version for the version.
Request request_of(const std::vector<std::string>& args) {
  bool version = false;
  for (const std::string& word : args) {
    if (word == "--") break;
    if (word == "-h" || word == "-?" || word == "--help") return Request::help;
    if (word == "--version") version = true;
  }
  return version ? Request::version : Request::run;
}

struct Options {
  std::uint16_t width = kDefaultWidth;
  bool all_lines = false;
  bool raw = false;
  std::optional<Text> to_name;
  std::string dir;
  std::vector<std::int32_t> numbers;
};

// A number written in decimal digits alone.
std::optional<std::int32_t> decimal(std::string_view word) {
  if (word.empty() ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return convert_number(word);
}

// Reads the command line; a message for `err` when it cannot be understood.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.size() < 2 || word[0] != '-') break;
    if (word == "-a") {
      options.all_lines = true;
    } else if (word == "--raw") {
      options.raw = true;
    } else if (word == "-w" || word == "-t") {
      if (i + 1 == args.size()) {
        error = "Option " + word + " needs a value";
        return std::nullopt;
      }
      const std::string& value = args[++i];
      if (word == "-t") {
        options.to_name = replace_char(Text(value), '_', ' ');
        continue;
      }
      const auto width = decimal(value);
      if (!width || *width < 1) {
        error = "Width must be a number from 1 up: " + value;
        return std::nullopt;
      }
      // get_line never returns more than 254 characters, whatever width it is given.
      options.width = static_cast<std::uint16_t>(std::min<std::int32_t>(*width, 0xFFFF));
    } else {
      error = "Unknown option " + word;
      return std::nullopt;
    }
  }
  if (i == args.size()) {
    error = "No message directory given";
    return std::nullopt;
  }
  options.dir = args[i++];
  for (; i < args.size(); ++i) {
    const auto number = decimal(args[i]);
    if (!number || *number < 1) {  // messages are numbered from 1
      error = "Not a message number: " + args[i];
      return std::nullopt;
    }
    options.numbers.push_back(*number);
  }
  return options;
}

void write_line(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.put('\n');
}

// Why the directory cannot be used as a message area, in the system's words.
std::string unusable_directory_cause(FileSystem& fs, const std::string& dir) {
  std::string_view path = dir;
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.size() > MsgDirArea::kMaxPathLength) {
    return io_error_message(dos_error_code(ENAMETOOLONG));
  }
  FileStat st;
  const std::uint16_t code = fs.stat(path.empty() ? "." : path, st);
  if (code != 0) return io_error_message(code);
  return io_error_message(io_code::path_not_found);  // there, but no directory
}

// The numbers of the messages in `dir` (with its final '/'), ascending: every regular
// file named by a number in decimal without leading zeros and ".msg" in any letter case,
// which is the name that asking for that number opens.
// Returns 0, or the code of a listing that failed.
std::uint16_t message_numbers(FileSystem& fs, const std::string& dir,
                              std::vector<std::int32_t>& out) {
  std::set<std::int32_t> numbers;
  const std::uint16_t code = list_message_files(fs, dir, [&numbers](std::string_view name) {
    const std::string_view stem = name.substr(0, name.size() - 4);
    if (stem.empty() || stem.size() > 10 || stem.front() == '0') return;
    if (const auto number = decimal(stem)) numbers.insert(*number);
  });
  out.assign(numbers.begin(), numbers.end());
  return code;
}

}  // namespace

std::string attribute_names(MsgArea& area) {
  const std::pair<bool, std::string_view> bits[] = {
      {area.is_private(), "Private"},
      {area.is_crash(), "Crash"},
      {area.is_received(), "Received"},
      {area.is_sent(), "Sent"},
      {area.is_file_attached(), "FileAttached"},
      {area.is_kill_sent(), "KillSent"},
      {area.is_local(), "Local"},
      {(area.read_word_at(MsgHeader::kAttributes) & msg_attribute::hold) != 0, "Hold"},
      {area.is_file_request(), "FileRequest"},
      {area.is_return_receipt_request(), "ReturnReceiptRequest"},
      {area.is_return_receipt(), "IsReturnReceipt"},
      {area.is_audit_request(), "AuditRequest"},
  };
  std::string names;
  for (const auto& [set, name] : bits) {
    if (!set) continue;
    if (!names.empty()) names += ' ';
    names += name;
  }
  return names.empty() ? "none" : names;
}

namespace {

// One line of text as shown: "~ " in front when the line goes on in the next one, two
// blanks otherwise; with `all_lines`, the byte 1 of a control line as "^A".
void write_text_line(std::ostream& out, std::string_view line, bool wrapped, bool all_lines,
                     const DisplayText& display) {
  std::string shown = wrapped ? "~ " : "  ";
  if (all_lines && !line.empty() && line.front() == 1) {
    shown += "^A";
    shown += display.show(line.substr(1));
  } else {
    shown += display.show(line);
  }
  write_line(out, shown);
}

}  // namespace

void dump_message(MsgArea& area, std::int32_t number, std::uint16_t width, bool all_lines,
                  const DisplayText& display, std::ostream& out) {
  write_line(out, "Message " + std::to_string(number));
  write_line(out, "From: " + display.show(area.get_from_name().view()) + " " +
                      address_text(area.get_orig_address()).str());
  write_line(out, "To: " + display.show(area.get_to_name().view()) + " " +
                      address_text(area.get_dest_address()).str());
  write_line(out, "Subject: " + display.show(area.get_subject().view()));
  write_line(out, (Text("Date: ") + area.get_date_text() + " " + area.get_time_text()).view());
  write_line(out, "Attributes: " + attribute_names(area));
  write_line(out, "");
  if (display.utf8()) {
    for (const TextPiece& piece : wrap_by_characters(stored_text(area), width)) {
      if (piece.control && !all_lines) continue;
      write_text_line(out, piece.text, piece.wrapped, all_lines, display);
    }
  } else {
    while (true) {
      const Text line = all_lines ? area.get_line(width) : area.get_text_line(width);
      if (area.at_end_of_text()) break;
      write_text_line(out, line.view(), area.line_was_wrapped(), all_lines, display);
    }
  }
  write_line(out, "");
}

namespace {

// Whether `name` is that of a packet: *.pkt, or *.?ut as mailers' outbounds hold them, in
// any letter case.
bool names_packet(std::string_view name) {
  if (name.size() < 4 || name[name.size() - 4] != '.') return false;
  const Text ending = upper_ascii(Text(name.substr(name.size() - 3)));
  return ending == "PKT" || ending.view().substr(1) == "UT";
}

// Whether message `number` is one of those asked for (all when none are named).
bool asked_for(const Options& options, std::int32_t number) {
  return options.numbers.empty() ||
         std::find(options.numbers.begin(), options.numbers.end(), number) != options.numbers.end();
}

std::string packet_date(const PacketHeader& header) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", header.year, header.month,
                header.day, header.hour, header.minute, header.second);
  return text;
}

// A packet file: its header (whether it has a password, never the password), then the
// messages asked for, each through a directory area holding it alone, so that it is shown
// exactly as a stored message is. 1 when the file cannot be read or is no packet, when it is
// damaged (the messages before the damage are shown) or a number asked for is not in it.
int dump_packet(FileSystem& fs, const Options& options, const std::optional<Text>& wanted,
                DisplayCharset& charsets, std::ostream& out, std::ostream& err) {
  const std::string& file = options.dir;
  std::string bytes;
  std::uint16_t code = io_code::ok;
  if (!read_whole_file(fs, file, bytes, code)) {
    write_line(err, "Error reading " + file + ": " + io_error_message(code));
    return 1;
  }
  PacketReader reader(bytes);
  if (!reader.header()) {
    write_line(err, file + " is not a packet: " + reader.damage());
    return 1;
  }
  const PacketHeader& header = *reader.header();
  write_line(out, "Packet " + file);
  write_line(out, "From: " + address_text(header.orig).str());
  write_line(out, "To: " + address_text(header.dest).str());
  write_line(out, "Date: " + packet_date(header));
  write_line(out, std::string("Password: ") + (header.password.empty() ? "none" : "yes"));
  write_line(out, "");

  std::int32_t count = 0;
  PackedMessage message;
  while (reader.next(message) && out) {
    ++count;
    if (!asked_for(options, count)) continue;
    MemoryFileSystem memory;
    memory.put_file("/packet/1.msg", stored_form(message));
    const SystemClock clock;
    const auto area = MsgDirArea::create(memory, clock);
    area->set_area_path("/packet");
    area->open_area();
    area->set_default_zone(header.orig.zone);  // for a message without its zone line
    area->set_msg_number(1);
    area->open_message();
    if (wanted && upper_ascii(area->get_to_name()) != *wanted) continue;
    dump_message(*area, count, options.width, options.all_lines, charsets.for_message(*area), out);
  }
  int status = 0;
  if (reader.damaged()) {
    write_line(err, file + " is damaged at offset " + std::to_string(reader.damage_offset()) +
                        ": " + reader.damage());
    status = 1;
  }
  for (const std::int32_t number : options.numbers) {
    if (number > count && !reader.damaged()) {
      write_line(err, "Message " + std::to_string(number) + " not found");
      status = 1;
    }
  }
  return status;
}

// The program without the check of its output: returns at the first failed write.
int dump_as_asked(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                  std::ostream& err, const std::optional<Charset>& terminal) {
  switch (request_of(args)) {
    case Request::help:
      for (const std::string_view line : kUsageScreen) write_line(out, line);
      return 0;
    case Request::version:
      write_line(out, "msgdump (Pellmor) " + std::string(kPellmorVersion));
      return 0;
    case Request::run:
      break;
  }

  std::string error;
  const std::optional<Options> options = parse_options(args, error);
  if (!options) {
    write_line(err, error);
    write_line(err, kUsage);
    return 2;
  }

  const std::optional<Text> wanted =
      options->to_name
          ? std::optional<Text>(upper_ascii(*options->to_name).first(MsgHeader::kNameLength))
          : std::nullopt;
  DisplayCharset charsets(options->raw ? std::nullopt : terminal);
  FileStat named;
  if (names_packet(options->dir) && fs.stat(options->dir, named) == io_code::ok &&
      named.type == EntryType::regular) {
    return dump_packet(fs, *options, wanted, charsets, out, err);
  }

  const SystemClock clock;  // reading never asks the clock
  const auto area = MsgDirArea::create(fs, clock);
  area->set_area_path(Text(options->dir));
  if (area->open_area() != 0) {
    write_line(
        err, "Error accessing " + options->dir + ": " + unusable_directory_cause(fs, options->dir));
    return 1;
  }

  std::string dir = options->dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  auto file_of = [&](std::int32_t number) {
    const std::string name = dir + std::to_string(number) + ".msg";
    const std::string found = find_file_name(fs, name);
    return found.empty() ? name : found;
  };
  int status = 0;
  // Shows message `number` when it is there and, with -t, addressed to the name and not
  // yet received (the rule of find_first_to). False when its file does not exist.
  auto show = [&](std::int32_t number) {
    area->set_msg_number(number);
    if (area->is_deleted()) return false;
    area->open_message();
    if (area->status() != 0) {
      const std::uint16_t code = last_io_error;
      if (area->is_deleted()) return false;  // deleted while we looked
      write_line(err, "Error reading message " + std::to_string(number) + ": " + file_of(number) +
                          ": " + io_error_message(code));
      status = 1;
      return true;
    }
    if (wanted && (upper_ascii(area->get_to_name()) != *wanted || area->is_received())) {
      return true;
    }
    const std::int32_t size = named_file_size(fs, dir + std::to_string(number) + ".MSG");
    if (size >= 0 && size < MsgHeader::kSize) {
      write_line(err, "Message " + std::to_string(number) + " is damaged (" + std::to_string(size) +
                          " bytes)");
      status = 1;
      return true;
    }
    dump_message(*area, number, options->width, options->all_lines, charsets.for_message(*area),
                 out);
    return true;
  };

  if (options->numbers.empty()) {
    // Every message that asking for its number shows, in the order of the numbers: the
    // directory itself is listed, so numbers the scan passes over (32000) are shown too.
    std::vector<std::int32_t> numbers;
    if (const std::uint16_t code = message_numbers(fs, dir, numbers)) {
      write_line(err, "Error accessing " + options->dir + ": " + io_error_message(code));
      return 1;
    }
    for (const std::int32_t number : numbers) {
      show(number);
      if (!out) break;
    }
    return status;
  }
  for (const std::int32_t number : options->numbers) {
    if (!show(number)) {
      write_line(err, "Message " + std::to_string(number) + " not found");
      status = 1;
    }
    if (!out) break;
  }
  return status;
}

}  // namespace

int run_msgdump(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
                std::ostream& err, const std::optional<Charset>& terminal) {
  const int status = dump_as_asked(args, fs, out, err, terminal);
  out.flush();
  if (!out) {
    // Messages that did not reach the output were not shown: no success.
    write_line(err, "Fatal I/O error: " + write_failure_cause(out));
    return 2;
  }
  return status;
}

}  // namespace pellmor
