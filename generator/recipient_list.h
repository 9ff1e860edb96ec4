// The recipients of one run: the address list read whole and checked before the first
// message, kept as the bytes of its lines (a list of 100,000 lines costs little more than
// its size).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/text.h"
#include "ftn/text_file.h"
#include "generator/input_problems.h"

namespace pellmor {

class RecipientList {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The line of recipient `index` (from 0), as the list holds it.
  std::string_view line(std::size_t index) const;
  // Where that line stands in the list file, from 1, blank and comment lines counted.
  std::size_t line_number(std::size_t index) const { return line_numbers_[index]; }
  // The first recipient whose line is `number` or later; size() when there is none.
  std::size_t first_from_line(std::size_t number) const;
  void add(std::string_view line, std::size_t number);

 private:
  std::string bytes_;                      // the lines one after the other
  std::vector<std::size_t> ends_;          // where each line ends in bytes_
  std::vector<std::size_t> line_numbers_;  // of each line in the file
};

// Reads the whole list from `source`, which `file_name` names in reports; lines of any
// length are taken whole, and a byte 0x1A ends the line it stands in. Blank lines and
// comment lines are skipped; a line with a 0 byte (reading stops there) or without an address a
// message can go to (is_recipient_address) goes to `problems`; every other line is a recipient.
// False when the list could not be read.
bool read_recipient_list(ByteSource& source, std::string_view file_name, RecipientList& list,
                         InputProblems& problems);

}  // namespace pellmor
