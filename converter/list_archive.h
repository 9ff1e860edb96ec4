// Nodelists and their differences travel packed: NODELIST.Z35 and NODEDIFF.Z35 are ZIP
// archives of NODELIST.135 and NODEDIFF.135, NODELIST.A35 an ARC archive. An archive is
// known by its first bytes, whatever its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellmor {

enum class ArchiveKind { none, zip, arc };

// What the first bytes of a file tell: a ZIP archive (empty ones too), an ARC archive, or
// neither.
ArchiveKind archive_kind(std::string_view first_bytes);

struct UnpackedList {
  enum class Status {
    unpacked,
    empty,      // no file in the archive
    several,    // several files, none of them the archive's list
    damaged,    // libarchive could not read it
    no_reader,  // libarchive cannot be loaded
  };
  Status status = Status::unpacked;
  std::string member;                // the name of the file read, as the archive has it
  std::string bytes;                 // its content
  std::vector<std::string> members;  // every file of the archive, when several
  std::string fault;                 // libarchive's words, when damaged or not loaded
};

// The list a ZIP archive holds: its one file, or else the one whose name is the archive's
// list name (NODELIST.135 in NODELIST.Z35: the same name before the dot, three digits
// after it, the last two those of the archive's; letter case does not matter).
// `archive_name` is the archive's file name, a path allowed.
UnpackedList unpack_list(std::string_view archive, std::string_view archive_name);

}  // namespace pellmor
