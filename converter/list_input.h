// The lists rollcall reads, made ready for the conversion: a list read as it comes, or
// unpacked from its ZIP archive, or made from an older list and the differences that
// followed it; and the check number of its first line computed on the way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converter/list_crc.h"
#include "ftn/text_file.h"

namespace pellmor {

class FileSystem;

// Passes another source's bytes on and computes the list's check number from them.
class CrcCheckingSource final : public ByteSource {
 public:
  explicit CrcCheckingSource(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  // Over bytes whose number is known already (a list made in memory, checked when made):
  // it is not computed again.
  CrcCheckingSource(std::unique_ptr<ByteSource> source, ListCrc known)
      : source_(std::move(source)), crc_(std::move(known)), known_(true) {}
  bool read(char* buffer, std::size_t capacity, std::size_t& got) override;
  const ListCrc& crc() const { return crc_; }

 private:
  std::unique_ptr<ByteSource> source_;
  ListCrc crc_;
  bool known_ = false;
};

// What stopped a list from being made ready.
struct InputProblem {
  enum class Kind {
    none,
    refused,   // told by `line`: a file that cannot be opened, an archive or a
               // difference that cannot be used
    io_error,  // a read failed: `code` and `system_errno` tell why
  };
  Kind kind = Kind::none;
  std::string line;
  std::uint16_t code = 0;
  int system_errno = 0;
};

// One input as the command line asks for it.
struct InputRequest {
  std::string name;  // the list's name as typed, or the newest day file it stood for
  // Differences to apply in this order; when `find_differences` is set, those beside a
  // list named by the newest-list rule are looked for and added.
  std::vector<std::string> differences;
  std::string typed;  // the name as typed, for the newest-list rule's differences
  bool find_differences = false;
  bool keep_made = false;  // the list made is wanted (to be written beside the old one)
};

struct PreparedInput {
  // The name lines tell it by: the list's name, and the differences applied to it
  // ("NODELIST.093 with NODEDIFF.135").
  std::string name;
  // What the conversion reads; its check number once read through.
  std::unique_ptr<CrcCheckingSource> source;
  // A list made in memory (from differences, or unpacked from an archive), as published,
  // and the name it has beside the list it was made from (NODELIST.135); empty for a list
  // read as it is, when its day number is unknown, or when it was not asked to be kept.
  std::string made;
  std::string made_name;
  // Lines for standard error about differences beside the list that were not applied.
  std::vector<std::string> warnings;
};

// Opens the input, unpacks it when it is an archive, applies the differences (each must
// apply to the list before it, and the list it gives must match its check number).
InputProblem prepare_input(FileSystem& fs, const InputRequest& request, PreparedInput& out);

// The console line for a list whose first line's check number does not match.
std::string crc_mismatch_line(const std::string& name, const CrcCheck& check);

}  // namespace pellmor
