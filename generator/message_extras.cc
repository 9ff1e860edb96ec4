#include "generator/message_extras.h"

#include <cstdlib>
#include <ctime>
#include <utility>

#include "ftn/charset.h"
#include "ftn/text_utils.h"
#include "ftn/utc_offset.h"
#include "generator/config_file.h"
#include "generator/generation_run.h"
#include "generator/message_writer.h"
#include "msgarea/msg_header.h"

namespace pellmor {

namespace {

constexpr std::string_view kCommandLine = "the command line";
constexpr std::size_t kOriginLength = 75;

// The name of the settings file in error lines, as every other line of pelm gives it.
std::string config_name() { return upper_text(Text(kConfigFileName)).str(); }

// A body line of any length: a Text holds 255 bytes, so longer lines go in pieces.
void put_long_line(MessageWriter& area, std::string_view line) {
  while (line.size() > Text::kMaxLength) {
    area.put_text(Text(line.substr(0, Text::kMaxLength)));
    line.remove_prefix(Text::kMaxLength);
  }
  area.put_line(Text(line));
}

// The line with its first "@Name" replaced by the recipient's name; false when it has none.
bool fill_name_macro(std::string_view line, const Text& to_name, std::string& filled) {
  const std::size_t at = line.find(kNameMacro);
  if (at == std::string_view::npos) return false;
  filled.assign(line.substr(0, at));
  filled += to_name.view();
  filled += line.substr(at + kNameMacro.size());
  return true;
}

}  // namespace

MessageExtras::MessageExtras(const Settings& settings, FileSystem& fs, const Clock& clock)
    : settings_(settings),
      fs_(fs),
      clock_(clock),
      from_name_(settings.from_name),
      subject_(settings.subject),
      origin_(settings.origin) {}

StepResult MessageExtras::prepare(std::size_t messages, Console& console) {
  if (!settings_.charset.empty()) {
    const std::optional<Charset> charset = find_message_charset(settings_.charset.view());
    if (!charset) {
      console.write_error_line("Unknown charset in " + config_name() + ": CHARSET " +
                               settings_.charset.str());
      return StepResult{generate_result::settings_refused, {}};
    }
    std::optional<Charset> text_charset = charset;
    if (!settings_.template_charset.empty()) {
      text_charset = find_text_charset(settings_.template_charset.view());
      if (!text_charset) {
        console.write_error_line("Unknown charset in " + config_name() + ": TEMPLATE_CHARSET " +
                                 settings_.template_charset.str());
        return StepResult{generate_result::settings_refused, {}};
      }
    }
    std::optional<MessageCharset> opened = MessageCharset::open(*charset, *text_charset);
    if (!opened) {
      console.write_error_line("Cannot convert from " + text_charset->iconv_name + " to " +
                               charset->iconv_name);
      return StepResult{generate_result::settings_refused, {}};
    }
    charset_ = std::move(*opened);
    converting_ = true;
    chrs_line_ = charset_.chrs_line();
    convert_settings();
  } else if (!settings_.template_charset.empty()) {
    // Without the charset of the messages there is nothing to convert into.
    console.write_error_line("TEMPLATE_CHARSET needs CHARSET in " + config_name());
    return StepResult{generate_result::settings_refused, {}};
  }
  if (settings_.msgid) return prepare_msgid(messages, console);
  return {};
}

void MessageExtras::convert_settings() {
  const std::string config =
      settings_.config_path.empty() ? std::string(kConfigFileName) : settings_.config_path;
  std::size_t from_config = 0;
  std::size_t from_command_line = 0;
  from_name_ =
      charset_.field(settings_.whole_from_name.view(), MsgHeader::kNameLength,
                     settings_.from_name_on_command_line ? from_command_line : from_config);
  origin_ = charset_.field(settings_.whole_origin.view(), kOriginLength, from_config);
  subject_ =
      charset_.field(settings_.whole_subject.view(), MsgHeader::kSubjectLength, from_command_line);
  replaced_.add(config, from_config);
  replaced_.add(kCommandLine, from_command_line);
}

StepResult MessageExtras::prepare_msgid(std::size_t messages, Console& console) {
  std::string path = settings_.msgid_sequence;
  const bool default_path = path.empty();
  if (default_path) {
    const std::optional<std::string> found =
        default_msgid_sequence_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (!found) {
      console.write_error_line("MSGID needs SEQFILE in " + config_name() +
                               ": neither XDG_STATE_HOME nor HOME is set");
      return StepResult{generate_result::msgid_failed, {}};
    }
    path = *found;
  }
  // A new sequence starts at the current time, so that it does not meet the serials of an
  // earlier one that was lost.
  const std::int64_t now = unix_time(clock_.now()).value_or(std::time(nullptr));
  msgid_ = std::make_unique<MsgidSequence>(fs_, path, static_cast<std::uint32_t>(now),
                                           static_cast<std::uint32_t>(messages), default_path);
  // A dry run takes no serial: its first message shows the one a run would take now.
  std::uint32_t serial = 0;
  const std::uint16_t code = settings_.dry_run ? msgid_->check(&serial) : msgid_->next(serial);
  if (code != 0) {
    console.write_error_line(msgid_->error_line(code));
    return StepResult{generate_result::msgid_failed, {}};
  }
  first_serial_ = serial;
  return {};
}

Text MessageExtras::to_name(const AddressLine& entry) {
  if (!converting_) return entry.to_name;
  std::size_t replaced = 0;
  Text name = charset_.field(entry.name, kToNameLength, replaced);
  replaced_.add(settings_.addr_file.view(), replaced);
  return name;
}

bool MessageExtras::add_to(MessageWriter& area, PackedDateTime written, Console& console) {
  if (settings_.private_mail) area.set_private(true);
  if (settings_.crash) area.set_crash(true);
  if (settings_.hold) area.set_hold(true);
  if (msgid_) {
    std::uint32_t serial = 0;
    if (first_serial_) {
      serial = *std::exchange(first_serial_, std::nullopt);
    } else if (const std::uint16_t code = msgid_->next(serial)) {
      console.write_error_line(msgid_->error_line(code));
      return false;
    }
    area.put_line(msgid_line(settings_.from_address, serial));
  }
  if (settings_.tzutc) {
    // A time the system cannot place gets no line rather than a wrong one.
    if (const std::optional<int> offset = utc_offset_minutes(unpack_date_time(written))) {
      area.put_line(Text("\x01TZUTC: ") + tzutc_text(*offset));
    }
  }
  if (chrs_line_) area.put_line(*chrs_line_);
  return true;
}

std::string MessageExtras::converted_template_line(std::string_view line, const Text& to_name,
                                                   bool count) {
  std::size_t replaced = 0;
  std::string converted = charset_.convert(line, replaced);
  if (count) replaced_.add(settings_.mail_file.view(), replaced);
  // The macro is plain ASCII, the same in every charset a message can have.
  std::string filled;
  return fill_name_macro(converted, to_name, filled) ? filled : converted;
}

void MessageExtras::put_template_line(MessageWriter& area, std::string_view line,
                                      const Text& to_name, bool first) {
  if (!converting_) {
    std::string filled;
    put_long_line(area, fill_name_macro(line, to_name, filled) ? std::string_view(filled) : line);
    return;
  }
  // Converted lines are kept whole: a letter may take more bytes in the messages' charset.
  put_long_line(area, converted_template_line(line, to_name, first));
}

void MessageExtras::report(Console& console) const {
  if (charset_.charset()) replaced_.report(console, *charset_.charset());
}

}  // namespace pellmor
