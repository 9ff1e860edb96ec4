#include "generator/config_search.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "files/file_stream.h"
#include "files/file_system.h"
#include "files/io_error_message.h"
#include "ftn/text_utils.h"
#include "generator/config_file.h"

namespace pellmor {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return upcase_char(static_cast<unsigned char>(x)) == upcase_char(static_cast<unsigned char>(y));
  });
}

// A name that holds something to read: it exists and is not a directory.
bool holds_file(FileSystem& fs, const std::string& name) {
  FileStat stat;
  return fs.stat(name, stat) == 0 && stat.type != EntryType::directory;
}

}  // namespace

Environment process_environment() {
  return [](std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? std::string() : std::string(value);
  };
}

std::string find_in_current_directory(FileSystem& fs) {
  const std::string exact(kConfigFileName);
  if (holds_file(fs, exact)) return exact;

  std::vector<std::string> variants;
  fs.list_dir("", [&](const DirEntry& entry) {
    if (same_ignoring_case(entry.name, kConfigFileName)) variants.emplace_back(entry.name);
    return true;
  });
  std::sort(variants.begin(), variants.end());  // the listing order is arbitrary
  for (const std::string& name : variants) {
    if (holds_file(fs, name)) return name;
  }
  return {};
}

std::string find_config_file(FileSystem& fs, const Environment& env) {
  if (std::string here = find_in_current_directory(fs); !here.empty()) return here;

  // A file named outright is the one meant: when it cannot be read, that is told, rather
  // than the settings of some other file taken in its place.
  if (std::string named = env("PELM_CONFIG"); !named.empty()) return named;
  std::vector<std::string> places;
  if (const std::string xdg = env("XDG_CONFIG_HOME"); !xdg.empty()) {
    places.push_back(xdg + "/pellmor/pelm.cfg");
  } else if (const std::string home = env("HOME"); !home.empty()) {
    places.push_back(home + "/.config/pellmor/pelm.cfg");
  }
  places.emplace_back("/etc/pellmor/pelm.cfg");
  for (const std::string& place : places) {
    if (holds_file(fs, place)) return place;
  }
  return {};
}

ConfigOpener config_file_opener(FileSystem& fs, Environment env) {
  return [&fs, env = std::move(env)](std::string_view named) {
    ConfigFile file;
    file.path = named.empty() ? find_config_file(fs, env) : std::string(named);
    if (file.path.empty()) return file;
    std::uint16_t code = 0;
    // Read once from start to end, so --config=<(...) works too.
    file.source = open_input_stream(fs, file.path, code);
    if (!file.source) file.failure = io_error_message(code, fs.last_failure_errno());
    return file;
  };
}

}  // namespace pellmor
