#include "converter/list_crc.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace pellmor {

namespace {

constexpr char kEndOfFile = '\x1A';
// A header is far shorter; of a longer first line no more is kept, and it is not checked.
constexpr std::size_t kFirstLineLimit = 1024;

// The CRC-16 of polynomial 0x1021, most significant bit first, a byte at a time: table 0.
// Table k gives the number of a byte followed by k bytes 0, so that eight bytes are taken
// in one step, each looked up apart (a list has megabytes; one byte at a time, each step
// waits for the one before).
constexpr std::size_t kSlices = 8;
using CrcTables = std::array<std::array<std::uint16_t, 256>, kSlices>;

constexpr CrcTables make_crc_tables() {
  CrcTables tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    tables[0][byte] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < kSlices; ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const std::uint16_t before = tables[k - 1][byte];
      tables[k][byte] = static_cast<std::uint16_t>((before << 8) ^ tables[0][before >> 8]);
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = make_crc_tables();

// True when one of the eight bytes is below 0x1B: it may end a line (CR, LF) or the list
// (0x1A). Exact as a yes or no, though not as to which byte.
bool may_end_a_line(std::uint64_t eight) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  return ((eight - kOnes * 0x1B) & ~eight & kHighs) != 0;
}

// Eight bytes of plain text.
std::uint16_t add_eight(std::uint16_t crc, const unsigned char* b) {
  const auto& t = kCrcTables;
  return static_cast<std::uint16_t>(t[7][b[0] ^ (crc >> 8)] ^ t[6][b[1] ^ (crc & 0xFF)] ^
                                    t[5][b[2]] ^ t[4][b[3]] ^ t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^
                                    t[0][b[7]]);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::uint16_t> published_crc(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  std::size_t digits = 0;
  while (digits < line.size() && is_digit(line[line.size() - 1 - digits])) ++digits;
  if (digits == 0 || digits > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : line.substr(line.size() - digits)) value = value * 10 + (c - '0');
  if (value > 0xFFFF) return std::nullopt;
  line.remove_suffix(digits);

  constexpr std::string_view kSeparator = " : ";
  if (!line.ends_with(kSeparator)) return std::nullopt;
  line.remove_suffix(kSeparator.size());
  std::size_t day_digits = 0;
  while (day_digits < line.size() && is_digit(line[line.size() - 1 - day_digits])) ++day_digits;
  if (day_digits == 0) return std::nullopt;
  line.remove_suffix(day_digits);
  if (!line.ends_with("Day number ")) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::uint16_t ListCrc::add(std::uint16_t crc, unsigned char byte) {
  return static_cast<std::uint16_t>((crc << 8) ^ kCrcTables[0][((crc >> 8) ^ byte) & 0xFF]);
}

// One byte that is not plain text, or any byte of the first line.
std::uint16_t ListCrc::step(std::uint16_t crc, char c) {
  if (c == kEndOfFile) {
    ended_ = true;
    return crc;
  }
  if (c == '\n' && after_cr_) {
    after_cr_ = false;
    return crc;
  }
  after_cr_ = c == '\r';
  if (in_first_line_) {
    if (c == '\r' || c == '\n') {
      in_first_line_ = false;
      // A first line without a number leaves nothing to check: the rest is not counted.
      ended_ = first_line_cut_ || !published_crc(first_line_);
    } else if (first_line_.size() < kFirstLineLimit) {
      first_line_ += c;
    } else {
      first_line_cut_ = true;
    }
    return crc;
  }
  if (c == '\r' || c == '\n') return add(add(crc, '\r'), '\n');
  return add(crc, static_cast<unsigned char>(c));
}

void ListCrc::feed(std::string_view bytes) {
  // The number is kept in a local: stores through `this` would be reloaded after every
  // byte, since the bytes might alias it.
  std::uint16_t crc = crc_;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end && !ended_) {
    if (!in_first_line_ && !after_cr_) {
      // The bulk of a list: plain text up to the next line end, eight bytes at a time
      // while none of them may end the line, then one at a time through those eight.
      bool line_end = false;
      while (!line_end && at != end) {
        for (; end - at >= static_cast<std::ptrdiff_t>(kSlices); at += kSlices) {
          std::uint64_t eight = 0;
          std::memcpy(&eight, at, kSlices);
          if (may_end_a_line(eight)) break;
          crc = add_eight(crc, reinterpret_cast<const unsigned char*>(at));
        }
        const char* const stop =
            end - at > static_cast<std::ptrdiff_t>(kSlices) ? at + kSlices : end;
        for (; at != stop; ++at) {
          const auto c = static_cast<unsigned char>(*at);
          if (c <= static_cast<unsigned char>(kEndOfFile) &&
              (c == '\r' || c == '\n' || c == kEndOfFile)) {
            line_end = true;
            break;
          }
          crc = add(crc, c);
        }
      }
      if (at == end) break;
    }
    crc = step(crc, *at++);
  }
  crc_ = crc;
}

CrcCheck check_list_crc(const ListCrc& crc) {
  CrcCheck check;
  if (crc.first_line_cut()) return check;
  if (const std::optional<std::uint16_t> published = published_crc(crc.first_line())) {
    check.checked = true;
    check.published = *published;
    check.computed = crc.computed();
  }
  return check;
}

CrcCheck check_list_crc(std::string_view list) {
  ListCrc crc;
  crc.feed(list);
  return check_list_crc(crc);
}

}  // namespace pellmor
