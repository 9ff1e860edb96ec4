#include "generator/message_maker.h"

#include "files/io_error_message.h"
#include "ftn/date_time.h"
#include "generator/generation_run.h"

namespace pellmor {

std::uint16_t template_result(MessageTemplate::Outcome outcome) {
  switch (outcome) {
    case MessageTemplate::Outcome::ok:
      return kStepOk;
    case MessageTemplate::Outcome::cannot_open:
      return generate_result::cannot_open_mail_file;
    case MessageTemplate::Outcome::cannot_read:
      return generate_result::cannot_read_mail_file;
    case MessageTemplate::Outcome::zero_byte:
      break;
  }
  return generate_result::input_refused;
}

std::string cause_of(FileSystem& fs, std::uint16_t code) {
  return io_error_message(code, fs.last_failure_errno());
}

MessageMaker::MessageMaker(const Settings& settings, FileSystem& fs, const Clock& clock,
                           Console& console, MessageTemplate& mail, InputProblems& problems,
                           MessageExtras& extras)
    : settings_(settings),
      fs_(fs),
      clock_(clock),
      console_(console),
      mail_(mail),
      problems_(problems),
      extras_(extras),
      origin_line_(Text(" * Origin: ") + extras.origin() + " (" +
                   address_text(settings.from_address) + ")") {}

bool MessageMaker::begin(MessageWriter& writer, const AddressLine& entry, const Text& to_name) {
  writer.begin_message();
  writer.set_from_name(extras_.from_name());
  writer.set_to_name(to_name);
  // The sender first: its point line, then the recipient's, then the zone line.
  writer.set_orig_address(settings_.from_address);
  writer.set_dest_address(entry.to_address);
  writer.set_subject(extras_.subject());
  // Date and time from one reading of the clock: two readings on either side of midnight
  // would date the message a day early.
  const PackedDateTime written = now_packed(clock_);
  writer.set_date_text(date_text(written));
  writer.set_time_text(time_text(written));
  writer.set_local(true);
  if (settings_.kill_sent) writer.set_kill_sent(true);
  // MSGID, TZUTC and CHRS follow the routing lines, before the template.
  return extras_.add_to(writer, written, console_);
}

StepResult MessageMaker::make(MessageWriter& writer, const AddressLine& entry, const Text& to_name,
                              bool first, bool untouched) {
  if (!begin(writer, entry, to_name)) return StepResult{generate_result::msgid_failed};
  const auto put = [&](std::string_view line) {
    extras_.put_template_line(writer, line, to_name, first);
  };
  if (const std::uint16_t code = template_result(mail_.copy(put, problems_, untouched));
      code != kStepOk) {
    problems_.report(console_);  // a 0 byte that came in since the check
    return StepResult{code, code == generate_result::input_refused
                                ? std::string()
                                : cause_of(fs_, mail_.failure_code())};
  }
  // The lines after the template.
  writer.put_line(" ");
  writer.put_line(kTearline);
  writer.put_line(origin_line_);
  return {};
}

}  // namespace pellmor
