#include "msgarea/msg_area.h"

namespace pellmor {

Text MsgArea::get_text_line(std::uint16_t width) {
  // Control lines (first byte 1) are skipped with every piece of them; an empty line or a
  // control line met at the end of the text is returned.
  Text line = get_line(width);
  while (control_line && !at_end_of_text()) line = get_line(width);
  return line;
}

std::int32_t MsgArea::last_number() {
  seek_number(highest_number());
  if (!seek_found()) seek_prev();
  return seek_found() ? get_msg_number() : 0;
}

}  // namespace pellmor
