// Fuzz target: any bytes as pelm.cfg, read by the configuration reader from the file
// system in memory. Besides the sanitizers' findings it checks that the reader answers
// with one of its codes and that the values it keeps fit their fields.
#include <cstdint>
#include <string>
#include <string_view>

#include "files/memory_file_system.h"
#include "ftn/console.h"
#include "fuzz/fuzz_check.h"
#include "generator/config_file.h"
#include "generator/config_search.h"
#include "generator/result_codes.h"
#include "generator/settings.h"

using namespace pellmor;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemoryFileSystem fs;
  // The name in other letter case is found as well; which one the input decides.
  check(fs.put_file(size % 2 == 0 ? "pelm.cfg" : "PELM.CFG", bytes), "pelm.cfg not stored");

  // Found as pelm finds it, with no other place to look.
  ConfigFile config =
      config_file_opener(fs, [](std::string_view) { return std::string(); })(std::string_view());
  check(config.source != nullptr, "pelm.cfg not found or not opened");
  Settings settings;
  Console console(fuzz::null_stream(), false);
  const std::uint16_t code = read_config(settings, console, *config.source);
  config.source.reset();
  check(code == 0 || code == config_result::key_missing || code == config_result::read_failed ||
            code == config_result::value_refused,
        "an unknown result");
  if (code == 0) {
    check(settings.packets_dir.empty() || settings.outbound_dir.empty(),
          "both PACKETS and OUTBOUND");
    check(settings.packet_password.size() <= 8, "a packet password longer than 8 characters");
  }
  // Delivering packets needs no netmail directory.
  if (code == 0 && !settings.packet_mode()) {
    const Text& path = settings.netmail_path;
    check(!path.empty(), "an empty netmail directory");
    // A longer directory is cut by its field, and refused by the message area later.
    if (path.size() < decltype(settings.netmail_path)::kMaxLength) {
      check(path.back() == '/', "a netmail directory without its final '/'");
    }
  }
  check(settings.from_name.view().find('_') == std::string_view::npos, "a '_' in the name");
  check(settings.subject.view().empty(), "a subject from pelm.cfg");
  check(fs.open_handles() == 0, "pelm.cfg left open");
  return 0;
}
