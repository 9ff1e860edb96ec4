// Fuzz target: any bytes as a nodelist or pointlist, converted by rollcall from and to the
// file system in memory. Besides the sanitizers' findings it checks what rollcall
// promises: the input is never changed, the output is whole or not there at all, no
// temporary file is left, and a finished list is one pelm can read, every entry of it
// either taken by pelm at the address rollcall wrote or named as a bad line.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/rollcall.h"
#include "files/memory_file_system.h"
#include "ftn/console.h"
#include "ftn/text_file.h"
#include "fuzz/fuzz_check.h"
#include "generator/address_list.h"
#include "generator/input_problems.h"
#include "generator/recipient_list.h"

using namespace pellmor;
using fuzz::check;

namespace {

// The words of an address list line: runs of bytes other than blanks and tabs.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return words;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemoryFileSystem fs;
  const std::string input = "/lists/NODELIST.067", output = "/lists/z2.lst";
  check(fs.put_file(input, bytes), "the list not stored");

  // Plain, and with the choices that add and drop entries, as the input's size decides.
  std::vector<std::string> args;
  if (size % 3 == 1) args.push_back("--coordinators");
  if (size % 3 == 2) args.push_back("--unique");
  args.push_back(input);
  args.push_back(output);
  Console console(fuzz::null_stream(), false);
  Console errors(fuzz::null_stream(), false);
  const int status = run_rollcall(args, fs, console, errors);

  check(status == rollcall_exit::ok || status == rollcall_exit::refused, "an unknown status");
  check(fs.file_bytes(input) == std::string(bytes), "the input list changed");
  const auto written = fs.file_bytes(output);
  check(written.has_value() == (status == rollcall_exit::ok), "an output of a refused run");
  check(fs.names("/lists").size() == (written ? 2u : 1u), "a file left beside the lists");
  check(fs.open_handles() == 0, "a file left open");
  if (written) {
    StringByteSource source(*written);
    RecipientList list;
    InputProblems problems;
    check(read_recipient_list(source, output, list, problems), "the list cannot be read");
    check(list.size() + problems.count() > 0, "a finished list without entries");
    // Every entry is an address pelm takes, or pelm names its line before any message (a
    // list line whose address fields are no numbers, "Boss,37-0512,...", still gives an
    // entry: seeds/convert_fuzz/boss-without-address). And an entry pelm takes is mailed
    // to the address rollcall wrote: the line is one name and one address, so that pelm
    // cannot take a piece of either for an address of its own.
    std::size_t lines = 0;
    for (std::string_view rest = *written; !rest.empty();) {
      const std::size_t end = rest.find("\r\n");
      check(end != std::string_view::npos, "an entry without its line end");
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end + 2);
      ++lines;
      const std::vector<std::string_view> words = words_of(line);
      check(words.size() == 2, "an entry that is not one name and one address");
      const AddressLine entry = read_address_line(line, NetAddress{});
      check(entry.address_text == words[1], "pelm reads another address than written");
    }
    check(list.size() + problems.count() == lines, "an entry neither taken nor named");
  }
  return 0;
}
