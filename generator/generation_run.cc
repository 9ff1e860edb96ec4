#include "generator/generation_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "files/file_stream.h"
#include "files/file_system.h"
#include "files/io_error.h"
#include "files/io_error_message.h"
#include "files/io_state.h"
#include "ftn/date_time.h"
#include "ftn/text_utils.h"
#include "generator/address_list.h"
#include "generator/input_problems.h"
#include "generator/message_extras.h"
#include "generator/message_template.h"
#include "generator/recipient_list.h"
#include "generator/result_codes.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/used_numbers_cache.h"

namespace pellmor {

namespace {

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

// The system's words for a failure that `fs` reported with `code` just now.
std::string cause_of(FileSystem& fs, std::uint16_t code) {
  return io_error_message(code, fs.last_failure_errno());
}

// Why the netmail directory cannot be used, looked up again after the area refused it.
std::string directory_cause(FileSystem& fs, const Text& path) {
  if (strip_trailing(path, kPathSeparator).size() > MsgDirArea::kMaxPathLength) {
    return std::strerror(ENAMETOOLONG);
  }
  FileStat stat;
  if (const std::uint16_t code = fs.stat(path.view(), stat); code != io_code::ok) {
    return cause_of(fs, code);
  }
  if (stat.type != EntryType::directory) return std::strerror(ENOTDIR);
  return {};  // it is there now: a passing failure with nothing more to tell
}

// Why a message could not be stored: no number left, or the directory and the system's
// words.
std::string commit_cause(FileSystem& fs, const MsgDirArea& area, std::uint16_t code,
                         const Text& path) {
  if (code == MsgDirArea::kNoFreeNumber) return "no free message number in " + path.str();
  // A message that could not even be begun has the code of its file in last_io_error.
  if (area.status() != 0) code = last_io_error;
  return path.str() + ": " + cause_of(fs, code);
}

StepResult failed(std::uint16_t code, std::string cause = {}) {
  return StepResult{code, std::move(cause)};
}

// A dry run: the template is read as the first message would read it, the netmail
// directory opened, and every message that the run would write is shown with the number
// it would get, if nothing else came into the directory meanwhile. Nothing is written.
StepResult show_messages(const Settings& settings, FileSystem& fs, const Clock& clock,
                         const RecipientList& recipients, MessageTemplate& mail,
                         InputProblems& problems, MessageExtras& extras, Console& console) {
  const auto count = [&](const Text& line) { extras.count_template_line(line); };
  if (const std::uint16_t code = template_result(mail.copy(count, problems)); code != kStepOk) {
    problems.report(console);
    return failed(code, code == generate_result::input_refused ? std::string()
                                                               : cause_of(fs, mail.failure_code()));
  }
  const std::unique_ptr<MsgDirArea> area = MsgDirArea::create(fs, clock);
  area->set_area_path(settings.netmail_path);
  if (area->open_area() != 0) {
    return failed(generate_result::cannot_open_area, directory_cause(fs, settings.netmail_path));
  }
  std::int32_t number = area->highest_number() + 1;
  if (extras.high_water()) number = std::max(number, 2);
  if (number > MsgDirData::kLastNumber) {
    return failed(generate_result::cannot_commit_message,
                  "no free message number in " + settings.netmail_path.text().str());
  }
  for (std::size_t i = 0; i < recipients.size(); ++i, ++number) {
    const AddressLine entry = read_address_line(recipients.line(i), settings.from_address);
    extras.to_name(entry);  // for what the conversion loses
    console.write_line(Text("Would write ") + int_text(number) + ".msg to " + entry.name + " at " +
                       address_text(entry.to_address));
  }
  extras.report(console);
  return {};
}

}  // namespace

StepResult generate_messages(const Settings& settings, FileSystem& fs, const Clock& clock,
                             Console& console) {
  // Both files are checked whole before anything is written: a line that would misdirect
  // a message or cut its text stops the run while nothing is done yet.
  InputProblems problems;
  RecipientList recipients;
  // Standard input read as the list leaves nothing for the template: every message would
  // go out without its text.
  if (settings.mail_file.view() == kStandardStreamName &&
      settings.addr_file.view() == kStandardStreamName) {
    console.write_error_line("-: standard input cannot be both the template and the list");
    return failed(generate_result::input_refused);
  }
  {
    std::uint16_t code = 0;
    const std::unique_ptr<ByteSource> list_file =
        open_input_stream(fs, settings.addr_file.view(), code);
    if (!list_file) return failed(generate_result::cannot_open_addr_file, cause_of(fs, code));
    if (!read_recipient_list(*list_file, settings.addr_file.view(), recipients, problems)) {
      return failed(generate_result::cannot_read_addr_file, cause_of(fs, last_io_error));
    }
  }
  MessageTemplate mail(fs, settings.mail_file.str(), &clock);
  if (const std::uint16_t code = template_result(mail.check(problems)); code != kStepOk) {
    return failed(code, cause_of(fs, mail.failure_code()));
  }
  if (!problems.empty()) {
    problems.report(console);
    return failed(generate_result::input_refused);
  }
  if (recipients.empty()) {
    console.write_error_line(settings.addr_file.str() + ": no recipients");
    return failed(generate_result::input_refused);
  }
  MessageExtras extras(settings, fs, clock);
  if (const StepResult prepared = extras.prepare(recipients.size(), console);
      prepared.code != kStepOk) {
    return prepared;
  }
  if (settings.dry_run) {
    return show_messages(settings, fs, clock, recipients, mail, problems, extras, console);
  }
  // Once messages are written, what the conversion lost is told however the run ends.
  const auto stop = [&](StepResult result) {
    extras.report(console);
    return result;
  };

  // One area writes every message. Its cache follows the directory's reported changes, so
  // every commit numbers as an area opened afresh for it would, without reading the
  // directory again.
  UsedNumbersCache used_numbers(fs);
  const std::unique_ptr<MsgDirArea> area = MsgDirArea::create(fs, clock, &used_numbers);
  area->set_area_path(settings.netmail_path);
  const Text origin_line =
      Text(" * Origin: ") + extras.origin() + " (" + address_text(settings.from_address) + ")";
  // A template named in the current directory (which the run holds, whatever is renamed
  // around it) is followed through the netmail directory's change reports, so that a
  // message whose template nothing has touched costs no stat of it. A name through other
  // directories could come to lead elsewhere without a report of the file: it gets the stat.
  bool template_followed = false;
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    const AddressLine entry = read_address_line(recipients.line(i), settings.from_address);
    // Shown before anything touches the netmail directory: the whole name, and the
    // address as the list gives it.
    console.write_line(Text("Generate message to ") + entry.name + " at address " +
                       entry.address_text);

    if (i == 0) {
      if (area->open_area() != 0) {
        return stop(
            failed(generate_result::cannot_open_area, directory_cause(fs, settings.netmail_path)));
      }
      template_followed = settings.mail_file.view().find('/') == std::string_view::npos &&
                          used_numbers.follow_file(settings.mail_file.view());
    }

    const Text to_name = extras.to_name(entry);
    area->set_mail_kind(MsgDirArea::kNetmail);
    area->begin_message();
    area->set_from_name(extras.from_name());
    area->set_to_name(to_name);
    // The sender first: its point line, then the recipient's, then the zone line.
    area->set_orig_address(settings.from_address);
    area->set_dest_address(entry.to_address);
    area->set_subject(extras.subject());
    // Date and time from one reading of the clock: two readings on either side of
    // midnight would date the message a day early.
    const PackedDateTime written = now_packed(clock);
    area->set_date_text(date_text(written));
    area->set_time_text(time_text(written));
    area->set_local(true);
    if (settings.kill_sent) area->set_kill_sent(true);
    // MSGID, TZUTC and CHRS follow the routing lines, before the template.
    if (!extras.add_to(*area, written, console)) return stop(failed(generate_result::msgid_failed));

    const auto put = [&](const Text& line) {
      extras.put_template_line(*area, line, to_name, i == 0);
    };
    const bool untouched = template_followed && used_numbers.file_unchanged();
    if (const std::uint16_t code = template_result(mail.copy(put, problems, untouched));
        code != kStepOk) {
      problems.report(console);  // a 0 byte that came in since the check
      return stop(failed(code, code == generate_result::input_refused
                                   ? std::string()
                                   : cause_of(fs, mail.failure_code())));
    }

    area->put_line(" ");
    area->put_line(kTearline);
    area->put_line(origin_line);
    if (const std::uint16_t code = area->commit_message(); code != 0) {
      // A message that could not even be begun: when the directory went away meanwhile,
      // that is what is told, as opening the area for this message would have told it.
      if (area->status() != 0 && area->open_area() != 0) {
        return stop(
            failed(generate_result::cannot_open_area, directory_cause(fs, settings.netmail_path)));
      }
      return stop(failed(generate_result::cannot_commit_message,
                         commit_cause(fs, *area, code, settings.netmail_path)));
    }
    area->close_area();
  }
  return stop({});
}

}  // namespace pellmor
