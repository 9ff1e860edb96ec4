// The lists rollcall reads, made ready for the conversion: a list read as it comes, or
// unpacked from its ZIP archive, or made from an older list and the differences that
// followed it; and the check number of its first line computed on the way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converter/list_crc.h"
#include "converter/node_diff.h"
#include "converter/updated_list.h"
#include "ftn/text_file.h"

namespace pellmor {

class FileSystem;

// Passes another source's bytes on and computes the list's check number from them.
class CrcCheckingSource final : public ByteSource {
 public:
  explicit CrcCheckingSource(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  bool read(char* buffer, std::size_t capacity, std::size_t& got) override;
  const ListCrc& crc() const { return crc_; }

 private:
  std::unique_ptr<ByteSource> source_;
  ListCrc crc_;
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

// A difference applied on the way, and the list it gives, as the conversion reads it.
struct AppliedDifference {
  std::string name;
  std::string told;  // the list it gives, as lines tell it ("NODELIST.093 with NODEDIFF.135")
  DiffApplier* applier = nullptr;        // within the input's source
  CrcCheckingSource* checked = nullptr;  // the list it gives, within the input's source
};

struct PreparedInput {
  // The name lines tell it by: the list's name, and the differences applied to it
  // ("NODELIST.093 with NODEDIFF.135").
  std::string name;
  // A list made from differences or unpacked from an archive, to be kept beside the one it
  // was made from, under the name it has there (NODELIST.135): empty when its day number
  // is unknown. While the conversion reads it, it goes into `updated` (when named).
  bool made = false;
  std::string made_name;
  std::unique_ptr<UpdatedListWriter> updated;
  // What the conversion reads, and within it the check number of what it gives, once
  // read through. The differences are applied as it is read; finish_input() tells
  // whether they fit.
  std::unique_ptr<ByteSource> source;
  const CrcCheckingSource* checked = nullptr;
  std::vector<AppliedDifference> applied;
  // Lines for standard error about differences beside the list that were not applied.
  std::vector<std::string> warnings;
};

// Opens the input, unpacks it when it is an archive, and sets the differences to be
// applied as it is read; each must apply to the list before it (its first line tells).
InputProblem prepare_input(FileSystem& fs, const InputRequest& request, PreparedInput& out);

// Once the conversion has read the input: whether each difference fitted the list before
// it to its end and gave a list that matches its check number. Reads what the conversion
// left unread, so that the first difference at fault is the one told.
InputProblem finish_input(FileSystem& fs, PreparedInput& input);

// The console line for a list whose first line's check number does not match.
std::string crc_mismatch_line(const std::string& name, const CrcCheck& check);

}  // namespace pellmor
