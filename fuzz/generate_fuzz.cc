// Fuzz target: an address list and a template (the input's two parts, split at a line
// "=====") read by pelm's generation run, which writes its messages into the file system
// in memory. Besides the sanitizers' findings it checks what pelm promises: a list or a
// template it refuses stores nothing, a finished run stores one whole message for every
// recipient, and no temporary file or open file is left.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/memory_file_system.h"
#include "ftn/clock.h"
#include "ftn/console.h"
#include "ftn/text_file.h"
#include "fuzz/fuzz_check.h"
#include "generator/generation_run.h"
#include "generator/input_problems.h"
#include "generator/recipient_list.h"
#include "generator/result_codes.h"
#include "generator/settings.h"
#include "msgarea/msg_header.h"

using namespace pellmor;
using fuzz::check;

namespace {

// At most this many lines of the list are used: every recipient costs a message, and more
// of them show nothing a few do not.
constexpr std::size_t kMaxListLines = 8;

std::string_view first_lines(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t lines = 0; lines < count && end < text.size(); ++lines) {
    const std::size_t next = text.find_first_of("\r\n", end);
    if (next == std::string_view::npos) return text;
    end = next + 1;
  }
  return text.substr(0, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::TwoParts parts =
      fuzz::split_input(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view list = first_lines(parts.first, kMaxListLines);
  MemoryFileSystem fs;
  check(fs.put_file("/work/list.txt", list) && fs.put_file("/work/tpl.txt", parts.second) &&
            fs.make_dirs("/netmail"),
        "the inputs not stored");

  Settings settings;
  settings.mail_file = "/work/tpl.txt";
  settings.addr_file = "/work/list.txt";
  settings.netmail_path = "/netmail/";
  settings.from_name = "Sysop";
  settings.from_address = NetAddress{2, 5020, 1, 0};
  settings.origin = "Fuzzed station";
  settings.subject = "Announcement";
  const FixedClock clock(LocalTime{2024, 3, 7, 14, 5, 9});
  Console console(fuzz::null_stream(), false);
  const StepResult result = generate_messages(settings, fs, clock, console);

  // What pelm's own list reader makes of the list, and whether the template has a 0.
  StringByteSource source{std::string(list)};
  RecipientList recipients;
  InputProblems problems;
  check(read_recipient_list(source, "list.txt", recipients, problems), "the list unreadable");
  // A template ends at a byte 0x1A, as every text file does.
  const std::string_view tpl = parts.second.substr(0, parts.second.find('\x1A'));
  const bool refused =
      !problems.empty() || recipients.empty() || tpl.find('\0') != std::string_view::npos;

  const auto names = fs.names("/netmail");
  if (refused) {
    check(result.code == generate_result::input_refused, "a refused input was not refused");
    check(names.empty(), "a refused input stored something");
  } else {
    check(result.code == kStepOk, "a valid run failed");
    check(names.size() == recipients.size(), "not one message for every recipient");
  }
  for (const std::string& name : names) {
    check(name.size() > 4 && name.substr(name.size() - 4) == ".msg", "a temporary file left");
    const auto bytes = fs.file_bytes("/netmail/" + name);
    check(bytes && bytes->size() > static_cast<std::size_t>(MsgHeader::kSize) &&
              bytes->back() == '\0' && bytes->find('\0', MsgHeader::kSize) == bytes->size() - 1,
          "a message not whole: its text must end at its only 0 byte");
  }
  check(fs.open_handles() == 0, "a file left open");
  check(fs.file_bytes("/work/list.txt") == std::string(list), "the list changed");
  return 0;
}
