// Finding the list of the week: nodelists are published as NODELIST.NNN, NNN being the
// day of the year, and a nodelist processor names the list without its day number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellmor {

class FileSystem;

// When `name` names nothing but files NAME.NNN (three digits; the name compared without
// regard to letter case) or archives of them, NAME.Znn (ZIP) and NAME.Ann (ARC), stand in
// its directory, the newest of them: the latest modification time, and of equal times the
// highest day number. Otherwise nothing, and `name` is used as it is.
std::optional<std::string> newest_numbered_list(FileSystem& fs, const std::string& name);

// The differences published beside the list that `name` stands for: NODEDIFF.NNN,
// NODEDIFF.Znn and NODEDIFF.Ann beside NODELIST (a name ending in LIST, in any letter case,
// with DIFF in its place), in the order of their names. None for other names. The code of
// a directory that cannot be read (0 otherwise).
std::uint16_t numbered_differences(FileSystem& fs, const std::string& name,
                                   std::vector<std::string>& found);

}  // namespace pellmor
