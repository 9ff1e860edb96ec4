/*
 * Checks which name the search for pelm.cfg settles on, without touching a real disk or the real
 * environment. DirectoryOnly plays the file system from a map of names to kinds, and a function
 * over a second map plays the environment variables. The first test covers the exact name and its
 * case variants in the current directory, the second the order of all the places. Only names are
 * compared; no file is opened.
 */
#include "generator/config_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "files/file_system.h"

namespace pellmor {
namespace {

// A directory of names and kinds; every other call is refused.
class DirectoryOnly final : public FileSystem {
 public:
  // A key without a slash is a name in the current directory; one with a slash is a full path,
  // which only stat_at can find.
  explicit DirectoryOnly(std::map<std::string, EntryType> entries) : entries_(entries) {}

  // Looks the name up exactly, letter case included, so pelm.cfg does not find PELM.CFG and the
  // search has to go through the listing. Only the kind is filled in, which is all that holds_file
  // looks at.
  std::uint16_t stat_at(DirHandle, std::string_view name, FileStat& out) override {
    const auto it = entries_.find(std::string(name));
    // The search asks only whether the code is 0, so a name that is not there is simply passed
    // over.
    if (it == entries_.end()) return 2;
    out.type = it->second;
    return 0;
  }
  std::uint16_t list_dir_at(DirHandle, std::string_view dir,
                            const std::function<bool(const DirEntry&)>& visit) override {
    // The empty name stands for the current directory, the only one the search lists.
    if (!dir.empty()) return 3;
    for (const auto& [name, type] : entries_) {
      if (name.find('/') != std::string::npos) continue;  // not in the current directory
      // Links and some file systems do not tell the kind in a listing.
      if (!visit(DirEntry{name, EntryType::unknown})) break;
    }
    return 0;
  }
  // This and the calls below answer with a code other than 0 and do nothing, as finding a name
  // takes no more than a stat and a listing.
  std::uint16_t open_at(DirHandle, std::string_view, OpenAccess, FileHandle&) override { return 5; }
  std::uint16_t create_at(DirHandle, std::string_view, bool, FileHandle&) override { return 5; }
  std::uint16_t read(FileHandle, void*, std::uint16_t, std::uint16_t&) override { return 5; }
  std::uint16_t write(FileHandle, const void*, std::uint16_t, std::uint16_t&) override { return 5; }
  std::uint16_t seek(FileHandle, std::int32_t) override { return 5; }
  std::uint16_t truncate(FileHandle, std::int64_t) override { return 5; }
  std::uint16_t size(FileHandle, std::int64_t&) override { return 5; }
  std::uint16_t close(FileHandle) override { return 5; }
  std::uint16_t rename_no_replace_at(DirHandle, std::string_view, std::string_view) override {
    return 5;
  }
  std::uint16_t unlink_at(DirHandle, std::string_view) override { return 5; }
  std::uint16_t mkdir(std::string_view) override { return 5; }
  std::uint16_t make_unique_file_at(DirHandle, std::string_view, std::string&,
                                    FileHandle&) override {
    return 5;
  }

 private:
  std::map<std::string, EntryType> entries_;
};

// A file named exactly pelm.cfg wins over its variants. Among variants the first in byte order is
// taken: PELM.CFG comes before Pelm.Cfg because capital E sorts before small e. A directory is
// passed over whatever its case, and a name that is longer or shorter than pelm.cfg is no variant.
TEST(ConfigSearchTest, CurrentDirectoryExactNameFirstThenACaseVariant) {
  constexpr EntryType file = EntryType::regular;
  constexpr EntryType dir = EntryType::directory;
  const struct {
    std::map<std::string, EntryType> entries;
    const char* found;
  } cases[] = {
      {{}, ""},
      {{{"PELM.CFG", file}, {"pelm.cfg", file}}, "pelm.cfg"},
      {{{"PELM.CFG", file}, {"readme", file}}, "PELM.CFG"},
      {{{"Pelm.Cfg", file}, {"PELM.CFG", file}}, "PELM.CFG"},
      {{{"pelm.cfg", dir}, {"Pelm.cfg", file}}, "Pelm.cfg"},
      {{{"PELM.CFG", dir}}, ""},
      {{{"pelm.cfg.bak", file}, {"xpelm.cfg", file}, {"pelm.cf", file}}, ""},
  };
  for (const auto& c : cases) {
    DirectoryOnly fs(c.entries);
    // The rows have no description, so a failure shows the number of entries beside the two names.
    EXPECT_EQ(find_in_current_directory(fs), c.found) << c.entries.size() << " entries";
  }
}

// Rows for one place also hold files at later places, so a wrong order would return another name
// and not just an empty one.
TEST(ConfigSearchTest, PlacesAreSearchedInOrder) {
  constexpr EntryType file = EntryType::regular;
  constexpr EntryType dir = EntryType::directory;
  using Env = std::map<std::string, std::string>;
  // Sets all three variables, so PELM_CONFIG decides as soon as the current directory holds
  // nothing.
  const Env all = {{"PELM_CONFIG", "/named.cfg"}, {"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}};
  // Without PELM_CONFIG the search goes on to the standard places. HOME is set as well, to show
  // that it is not used while XDG_CONFIG_HOME has a value.
  const Env unnamed = {{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}};
  const struct {
    const char* what;
    std::map<std::string, EntryType> entries;
    Env env;
    const char* found;
  } cases[] = {
      {"the current directory first",
       {{"PELM.CFG", file}, {"/named.cfg", file}, {"/etc/pellmor/pelm.cfg", file}},
       all,
       "PELM.CFG"},
      {"then PELM_CONFIG",
       {{"/named.cfg", file}, {"/xdg/pellmor/pelm.cfg", file}},
       all,
       "/named.cfg"},
      // Named outright, it is the file meant: opening it tells what is wrong with it.
      {"a PELM_CONFIG that names nothing is still the answer",
       {{"/xdg/pellmor/pelm.cfg", file}},
       all,
       "/named.cfg"},
      {"a PELM_CONFIG naming a directory is still the answer",
       {{"/named.cfg", dir}, {"/xdg/pellmor/pelm.cfg", file}},
       all,
       "/named.cfg"},
      {"XDG_CONFIG_HOME before HOME",
       {{"/xdg/pellmor/pelm.cfg", file}, {"/home/u/.config/pellmor/pelm.cfg", file}},
       unnamed,
       "/xdg/pellmor/pelm.cfg"},
      {"with XDG_CONFIG_HOME set, ~/.config is not looked at",
       {{"/home/u/.config/pellmor/pelm.cfg", file}, {"/etc/pellmor/pelm.cfg", file}},
       unnamed,
       "/etc/pellmor/pelm.cfg"},
      {"without XDG_CONFIG_HOME, ~/.config",
       {{"/home/u/.config/pellmor/pelm.cfg", file}, {"/etc/pellmor/pelm.cfg", file}},
       {{"HOME", "/home/u"}},
       "/home/u/.config/pellmor/pelm.cfg"},
      {"/etc last", {{"/etc/pellmor/pelm.cfg", file}}, {}, "/etc/pellmor/pelm.cfg"},
      {"a directory is no file",
       {{"/xdg/pellmor/pelm.cfg", dir}, {"/etc/pellmor/pelm.cfg", dir}},
       {{"XDG_CONFIG_HOME", "/xdg"}},
       ""},
      {"nothing anywhere", {}, unnamed, ""},
  };
  for (const auto& c : cases) {
    DirectoryOnly fs(c.entries);
    const Environment env = [&](std::string_view name) {
      const auto it = c.env.find(std::string(name));
      // A variable that is not in the map gives an empty string, the same answer
      // process_environment gives for an unset one.
      return it == c.env.end() ? std::string() : it->second;
    };
    // The result is the name alone, which is why /named.cfg can be the right answer even where no
    // such file exists.
    EXPECT_EQ(find_config_file(fs, env), c.found) << c.what;
  }
}

}  // namespace
}  // namespace pellmor
