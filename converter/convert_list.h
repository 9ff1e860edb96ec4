// The conversion pass of rollcall: a FidoNet nodelist or pointlist in, the
// address list that pelm reads out (one "name address" entry per node or point).
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

#include "converter/selection.h"
#include "ftn/text.h"
#include "ftn/text_file.h"

namespace pellmor {

// Entries pad the name with blanks to this width before the address.
inline constexpr std::size_t kNameColumn = 40;

// What one pass did. The two flags tell the kind of the last recognised line, so at
// most one of them is set.
struct ConversionResult {
  bool is_nodelist = false;
  bool is_pointlist = false;
  std::size_t node_entries = 0;   // entries with a node address
  std::size_t point_entries = 0;  // entries with a point address
  std::size_t duplicates = 0;     // entries left out because their address came before
  bool read_failed = false;       // the input could not be read to its end
  bool write_failed = false;      // an entry may not have reached the output
  // The number of the line that holds a byte 0, which ended the pass there (a 0 has no
  // place in a text list: such an input is no list); 0 when there was none.
  std::size_t zero_byte_line = 0;

  std::size_t entries() const { return node_entries + point_entries; }
};

// The text followed by `fill` up to `width` characters; a text of `width` or more
// characters comes back unchanged, never cut.
Text pad_to_width(const Text& text, char fill, std::size_t width);
// The same on a text of any length, in place.
void pad_to_width_in_place(std::string& text, char fill, std::size_t width);

// The addresses written so far in one run (as --unique compares them), so that several
// lists converted into one output leave out an address that an earlier list gave.
using WrittenAddresses = std::unordered_set<std::string>;

// Reads the list to its end (or to the first read or write failure, or a byte 0) and
// writes one entry for every node and point line, and for the lines `selection` adds,
// that `selection` lets through; then flushes the output. Neither stream is opened or
// closed here, so the pass runs as well over bytes in memory. The reader is told to stop
// at a byte 0. Every pass starts outside any zone, net or boss; `written` (when given)
// carries the addresses written by earlier passes into an output.
ConversionResult convert_list(TextReader& input, TextWriter& output,
                              const Selection& selection = {}, WrittenAddresses* written = nullptr);

}  // namespace pellmor
