#include "msgarea/msg_header.h"

#include "ftn/text_utils.h"

namespace pellmor {

namespace {

constexpr std::int32_t kHighestFileNumber = 31999;

constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

std::int32_t message_file_number(std::string_view name) {
  // Without a '.' find gives npos and the whole name is read. 12.MSG gives 12, 32000.msg gives 0.
  const auto number = convert_number(name.substr(0, name.find('.')));
  return (number && *number >= 1 && *number <= kHighestFileNumber) ? *number : 0;
}

std::string_view month_abbrev(int month) {
  if (month < 1 || month > 12) return "???";
  return kMonths[month - 1];
}

int month_number(std::string_view name) {
  if (name.size() != 3) return 0;
  for (int month = 1; month <= 12; ++month) {
    const std::string_view known = kMonths[month - 1];
    bool same = true;
    for (std::size_t i = 0; i < 3; ++i)
      same = same && ascii_upper(name[i]) == ascii_upper(known[i]);
    if (same) return month;
  }
  return 0;
}

std::array<std::uint8_t, 11> date_field_start(const Text& date) {
  const auto month =
      static_cast<std::uint8_t>(number_low16(strip_both(date.sub(0, 2), ' ').view()));
  // 03-07-24 gives "07 Mar 24  ", which is 2 + 1 + 3 + 1 + 2 + 2 = 11 bytes.
  const Text field = date.sub(3, 2) + " " + month_abbrev(month) + " " + date.sub(6, 2) + "  ";
  std::array<std::uint8_t, 11> bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < field.size(); ++i) bytes[i] = field.at(i);
  return bytes;
}

}  // namespace pellmor
