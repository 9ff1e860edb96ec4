/*
 * Cuts bytes to kMaxLength on construction and appending, and takes slices.
 */
#include "ftn/text.h"

#include <algorithm>

namespace pellmor {

Text::Text(std::string_view bytes) : bytes_(bytes.substr(0, kMaxLength)) {}

Text Text::sub(std::size_t start, std::size_t length) const {
  // string_view::substr throws when start is past the end, so this comes first.
  if (start >= bytes_.size()) return Text();
  return Text(view().substr(start, length));
}

Text& Text::operator+=(std::string_view more) {
  // Cannot wrap below zero, as bytes_ holds at most kMaxLength bytes.
  const std::size_t room = kMaxLength - bytes_.size();
  bytes_.append(more.substr(0, std::min(room, more.size())));
  return *this;
}

}  // namespace pellmor
