// The working record of a directory message area.
#pragma once

#include <array>
#include <cstdint>

#include "files/buffered_file.h"
#include "ftn/net_address.h"
#include "ftn/text.h"

namespace pellmor {

class FileSystem;

struct MsgDirData {
  static constexpr std::uint16_t kBufferSize = 4000;
  static constexpr std::int32_t kHighestBit = 32007;      // the last number the bitmap holds
  static constexpr std::int32_t kHighestScanned = 31999;  // the last number a scan counts
  // The last number a commit moves on to when the one it chose is taken: one above the
  // highest a scan counts.
  static constexpr std::int32_t kLastNumber = 32000;

  explicit MsgDirData(FileSystem& fs) : file(fs, kBufferSize) {}

  BufferedFile file;            // temporary file while writing, stored message while reading
  std::int32_t text_pos = 190;  // where the next text byte is written or read
  Text temp_name;               // at most 130: the message being written
  bool writing = false;         // a temporary message file is open
  bool reading = false;         // a stored message file is open for reading
  std::uint16_t status = 0;     // outcome of the last begin_message or open_message
  Text area_path;               // at most 128; ends with '/' unless empty
  bool path_too_long = false;   // the directory given was longer than area_path keeps
  // The directory, opened once: every name in it is looked up through this handle, so a
  // path re-pointed meanwhile cannot send the messages elsewhere. Not open when it could
  // not be opened; then names are looked up through area_path.
  DirHandle dir;
  NetAddress dest;
  NetAddress orig;
  std::int32_t text_start = 190;
  std::int32_t scan_end = 0;       // the text's terminating 0, found when a message is opened
  std::int32_t text_end = 0;       // where the text of the opened message ends
  std::uint16_t default_zone = 1;  // zone of both addresses of a message opened for reading
  Text msg_date;                   // MM-DD-YY, at most 8
  Text msg_time;                   // HH:MM, at most 5
  bool end_of_text = false;
  // The open message names a charset without the letter 0x8D (its first CHRS line), so
  // that byte is a soft carriage return there and is skipped; elsewhere it is text.
  bool soft_returns = false;
  std::int32_t msg_number = 0;  // 0: none
  Text search_name1;            // upper case, at most 35
  Text search_name2;
  std::uint8_t mail_kind = 0;  // 2 is netmail: only then are control lines written
  bool high_water = false;     // number 1 is kept for a tosser's high-water mark
  // One bit per message number 0 to 32007: bit n % 8 of byte n / 8.
  std::array<std::uint8_t, 4001> used{};
  std::int32_t highest = 0;  // the highest number marked in `used`
};

}  // namespace pellmor
