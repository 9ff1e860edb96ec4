// The 190-byte header of a stored message (*.MSG, FTS-0001): field offsets,
// attribute bits, the month names of its date text and how that text is made.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ftn/text.h"

namespace pellmor {

struct MsgHeader {
  static constexpr std::int32_t kSize = 190;

  // Field offsets from the first byte of the file; multi-byte numbers are little-endian.
  static constexpr std::int32_t kFromUser = 0;    // 36 bytes: 35 + terminating 0
  static constexpr std::int32_t kToUser = 36;     // 36 bytes
  static constexpr std::int32_t kSubject = 72;    // 72 bytes: 71 + terminating 0
  static constexpr std::int32_t kDateTime = 144;  // 20 bytes: "DD Mon YY  HH:MM:SS" + 0
  static constexpr std::int32_t kTimeText = 155;  // time part of kDateTime
  static constexpr std::int32_t kTimesRead = 164;
  static constexpr std::int32_t kDestNode = 166;
  static constexpr std::int32_t kOrigNode = 168;
  static constexpr std::int32_t kCost = 170;
  static constexpr std::int32_t kOrigNet = 172;
  static constexpr std::int32_t kDestNet = 174;
  static constexpr std::int32_t kDateWritten = 176;  // packed date-time
  static constexpr std::int32_t kDateArrived = 180;  // packed date-time
  static constexpr std::int32_t kReplyTo = 184;
  static constexpr std::int32_t kAttributes = 186;
  static constexpr std::int32_t kNextReply = 188;

  static constexpr std::size_t kNameLength = 35;
  static constexpr std::size_t kSubjectLength = 71;
};

// Attribute bits of the word at MsgHeader::kAttributes.
namespace msg_attribute {
inline constexpr std::uint16_t private_mail = 0x0001;
inline constexpr std::uint16_t crash = 0x0002;
inline constexpr std::uint16_t received = 0x0004;
inline constexpr std::uint16_t sent = 0x0008;
inline constexpr std::uint16_t file_attached = 0x0010;
inline constexpr std::uint16_t kill_sent = 0x0080;
inline constexpr std::uint16_t local = 0x0100;
// Hold for pickup: the tosser keeps the message until the recipient calls.
inline constexpr std::uint16_t hold = 0x0200;
inline constexpr std::uint16_t file_request = 0x0800;
inline constexpr std::uint16_t return_receipt_request = 0x1000;
inline constexpr std::uint16_t is_return_receipt = 0x2000;
inline constexpr std::uint16_t audit_request = 0x4000;
}  // namespace msg_attribute

// The message number a file name stands for: the part before the first '.' read as a
// number, when it lies in 1 to 31999; 0 for any other name.
std::int32_t message_file_number(std::string_view name);

// "Jan" to "Dec" for 1 to 12, "???" for anything else.
std::string_view month_abbrev(int month);
// 1 to 12 for the month names in any letter case (ASCII), 0 for anything else.
int month_number(std::string_view name);

// The eleven bytes that begin the date field, "DD Mon YY  ", from a date text MM-DD-YY;
// whatever the text holds, eleven bytes, a short text leaving zeros at the end. Both the
// stored message and the packed one (whose date field is the same) take them from here.
std::array<std::uint8_t, 11> date_field_start(const Text& date);

}  // namespace pellmor
