// The check number a published nodelist carries at the end of its first line
// (";A FidoNet Nodelist for Friday, May 15, 2026 -- Day number 135 : 20577"): the XMODEM
// CRC-16 of every line after the first, each ended by CR LF, up to the end-of-file byte.
// A list cut short by a failed download, or a difference applied to the wrong week, gives
// another number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellmor {

// The number a first line announces when it ends in the published form
// "Day number NNN : CCCCC"; nothing for any other line (a point list whose first line
// ends in its day number, a hand-made list).
std::optional<std::uint16_t> published_crc(std::string_view first_line);

// Computes a list's number from its bytes as they are read, in pieces of any size. Lines
// that end in LF or CR alone (a list that went through a Unix tool) count as ending in
// CR LF, so the number checks the lines, not the line ends; a last line without a line
// end is taken without one.
class ListCrc {
 public:
  void feed(std::string_view bytes);
  // The first line without its line end (as far as it has been read).
  const std::string& first_line() const { return first_line_; }
  // True when the first line was too long to be kept whole (it is no header then).
  bool first_line_cut() const { return first_line_cut_; }
  // The number of the lines read so far; counted only when the first line announces one.
  std::uint16_t computed() const { return crc_; }

 private:
  static std::uint16_t add(std::uint16_t crc, unsigned char byte);
  std::uint16_t step(std::uint16_t crc, char c);

  std::string first_line_;
  bool in_first_line_ = true;
  bool first_line_cut_ = false;
  bool after_cr_ = false;  // the byte before was a CR, counted with its LF already
  // The end-of-file byte was met, or the first line announces no number: nothing after
  // it counts.
  bool ended_ = false;
  std::uint16_t crc_ = 0;
};

// What the check of one list found.
struct CrcCheck {
  bool checked = false;  // the first line carries a number in the published form
  std::uint16_t published = 0;
  std::uint16_t computed = 0;
  bool matches() const { return !checked || published == computed; }
};

CrcCheck check_list_crc(const ListCrc& crc);
// The check of a list held whole in memory.
CrcCheck check_list_crc(std::string_view list);

}  // namespace pellmor
