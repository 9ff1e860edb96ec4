#include "generator/recipient_list.h"

#include <algorithm>

#include "generator/address_list.h"

namespace pellmor {

std::string_view RecipientList::line(std::size_t index) const {
  const std::size_t start = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(bytes_).substr(start, ends_[index] - start);
}

std::size_t RecipientList::first_from_line(std::size_t number) const {
  return static_cast<std::size_t>(
      std::lower_bound(line_numbers_.begin(), line_numbers_.end(), number) - line_numbers_.begin());
}

void RecipientList::add(std::string_view line, std::size_t number) {
  bytes_.append(line);
  ends_.push_back(bytes_.size());
  line_numbers_.push_back(number);
}

bool read_recipient_list(ByteSource& source, std::string_view file_name, RecipientList& list,
                         InputProblems& problems) {
  TextReader reader(source);
  reader.stop_at_zero_byte();
  // A long line keeps its address at its end; lists joined end to end keep every line.
  reader.take_whole_lines();
  reader.read_past_end_of_file_byte();
  std::string_view line;
  std::size_t number = 0;
  do {
    if (!reader.read_line(line)) return false;
    ++number;
    if (reader.zero_byte_seen()) {
      problems.add(file_name, number, "contains a 0 byte");
    } else if (!is_blank_line(line) && !is_comment_line(line)) {
      // The sender's address plays no part in whether the text is an address.
      const AddressLine entry = read_address_line(line, NetAddress{});
      if (is_recipient_address(entry.address_text)) {
        list.add(line, number);
      } else {
        problems.add(file_name, number, "bad address " + InputProblems::quoted(entry.address_text));
      }
    }
  } while (!reader.at_end());
  return !reader.failed();
}

}  // namespace pellmor
