/*
 * Shows how a run's first message will look without touching the netmail directory. A MsgDirArea
 * works on a directory inside memory_, and once a message is stored there text_lines reads its
 * file back, drops the header and splits the text into display lines. show_first_message prints
 * such lines beneath the settings, sender and subject.
 */
#include "generator/message_preview.h"

#include <string_view>

#include "ftn/text_utils.h"
#include "msgarea/msg_header.h"

namespace pellmor {

namespace {

constexpr std::string_view kDirectory = "/preview/";

}  // namespace

std::vector<std::string> preview_lines(std::string_view text) {
  std::vector<std::string> lines;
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
    // A last piece without its \r is shown too: "a\rb" gives two lines, "a\r" only one.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void show_first_message(const Settings& settings, const MessageExtras& extras,
                        const AddressLine& first, const std::vector<std::string>& lines,
                        Console& console) {
  if (!settings.config_path.empty()) console.write_line(Text("Settings: ") + settings.config_path);
  console.write_line(Text("From: ") + extras.from_name() + " " +
                     address_text(settings.from_address));
  console.write_line(Text("Subject: ") + extras.subject());
  console.write_line("First message, to " + first.name + " at " +
                     address_text(first.to_address).str() + ":");
  for (const std::string& line : lines) console.write_line(line);
}

MessagePreview::MessagePreview(const Clock& clock) {
  memory_.make_dirs(kDirectory);
  area_ = MsgDirArea::create(memory_, clock);
  area_->set_area_path(Text(kDirectory));
  area_->open_area();
}

std::vector<std::string> MessagePreview::text_lines() {
  const std::int32_t number = area_->get_msg_number();
  if (number == 0) return {};
  const std::optional<std::string> bytes =
      memory_.file_bytes(std::string(kDirectory) + int_text(number).str() + ".msg");
  // A file no longer than its header has no text to show.
  if (!bytes || bytes->size() <= MsgHeader::kSize) return {};
  std::string_view text = std::string_view(*bytes).substr(MsgHeader::kSize);
  // Stops before the closing 0; if there is none, find gives npos and the whole text is kept.
  return preview_lines(text.substr(0, text.find('\0')));
}

}  // namespace pellmor
