#include "generator/message_preview.h"

#include <string_view>

#include "ftn/text_utils.h"
#include "msgarea/msg_header.h"

namespace pellmor {

namespace {

constexpr std::string_view kDirectory = "/preview/";

}  // namespace

MessagePreview::MessagePreview(const Clock& clock) {
  memory_.make_dirs(kDirectory);
  area_ = MsgDirArea::create(memory_, clock);
  area_->set_area_path(Text(kDirectory));
  area_->open_area();
}

std::vector<std::string> MessagePreview::text_lines() {
  std::vector<std::string> lines;
  const std::int32_t number = area_->get_msg_number();
  if (number == 0) return lines;
  const std::optional<std::string> bytes =
      memory_.file_bytes(std::string(kDirectory) + int_text(number).str() + ".msg");
  if (!bytes || bytes->size() <= MsgHeader::kSize) return lines;
  std::string_view text = std::string_view(*bytes).substr(MsgHeader::kSize);
  text = text.substr(0, text.find('\0'));
  // Every stored line ends with a carriage return.
  while (!text.empty()) {
    const std::size_t end = text.find('\r');
    std::string_view line = text.substr(0, end);
    std::string shown = "  ";
    if (!line.empty() && line.front() == '\x01') {
      shown += "^A";
      line.remove_prefix(1);
    }
    shown += line;
    lines.push_back(std::move(shown));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace pellmor
