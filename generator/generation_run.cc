#include "generator/generation_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
#include "generator/message_maker.h"
#include "generator/message_preview.h"
#include "generator/message_template.h"
#include "generator/message_writer.h"
#include "generator/packet_delivery.h"
#include "generator/recipient_list.h"
#include "generator/result_codes.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/used_numbers_cache.h"

namespace pellmor {

namespace {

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

// The recipients of this run: from the first whose line is settings.from_line or later.
struct Recipients {
  const RecipientList& list;
  std::size_t first = 0;
  std::size_t count() const { return list.size() - first; }
};

// The numbers the opened `area` can still hand out (high water as the messages will have
// it), or the line that says they are too few for the run's recipients. Others may take
// numbers during the run; a commit then moves on to the next free one.
StepResult take_free_numbers(MsgDirArea& area, const Settings& settings, std::size_t recipients,
                             std::vector<std::int32_t>& numbers, Console& console) {
  area.set_high_water(settings.high_water);
  numbers = area.free_numbers();
  if (numbers.size() >= recipients) return {};
  console.write_error_line(settings.addr_file.str() + ": " + grouped_number(recipients) +
                           " recipients, but only " + grouped_number(numbers.size()) +
                           " free message numbers in " + settings.netmail_path.text().str());
  return failed(generate_result::too_few_numbers);
}

// Whether a message can be made in the netmail directory at all: the temporary file of one
// is created and removed again. The failure is the one the first message would meet.
StepResult try_temporary_file(FileSystem& fs, MsgDirArea& area, const Settings& settings) {
  area.set_mail_kind(MsgDirArea::kNetmail);
  area.begin_message();
  if (area.status() == 0) return {};
  return failed(generate_result::cannot_commit_message,
                commit_cause(fs, area, area.status(), settings.netmail_path));
}

// "Would write 2 messages, 8.msg to 9.msg": how many, and the numbers they would get.
std::string count_line(const std::vector<std::int32_t>& numbers, std::size_t count) {
  std::string line =
      "Would write " + grouped_number(count) + (count == 1 ? " message, " : " messages, ");
  line += int_text(numbers.front()).str() + ".msg";
  if (count > 1) line += " to " + int_text(numbers[count - 1]).str() + ".msg";
  return line;
}

// A dry run: the first message is made in memory as the run would make it, the netmail
// directory opened and a file made and removed in it, and the free numbers counted. Then
// it shows where the settings came from, the sender, the subject and the first message's
// text, and every message that the run would write with the number it would get if
// nothing else came into the directory meanwhile. Nothing is written.
StepResult show_messages(const Settings& settings, FileSystem& fs, const Clock& clock,
                         const Recipients& recipients, MessageTemplate& mail,
                         InputProblems& problems, MessageExtras& extras, Console& console) {
  const AddressLine first =
      read_address_line(recipients.list.line(recipients.first), settings.from_address);
  const Text first_name = extras.to_name(first);
  MessagePreview preview(clock);
  preview.area().set_mail_kind(MsgDirArea::kNetmail);
  AreaWriter<MsgDirArea> writer(preview.area());
  MessageMaker maker(settings, fs, clock, console, mail, problems, extras);
  if (StepResult made = maker.make(writer, first, first_name, true); made.code != kStepOk) {
    return made;
  }
  preview.area().commit_message();

  std::vector<std::int32_t> numbers;
  {
    std::unique_ptr<MsgDirArea> area = MsgDirArea::create(fs, clock);
    area->set_area_path(settings.netmail_path);
    if (area->open_area() != 0) {
      return failed(generate_result::cannot_open_area, directory_cause(fs, settings.netmail_path));
    }
    if (StepResult checked =
            take_free_numbers(*area, settings, recipients.count(), numbers, console);
        checked.code != kStepOk) {
      return checked;
    }
    // The file is removed with the area.
    if (StepResult made = try_temporary_file(fs, *area, settings); made.code != kStepOk) {
      return made;
    }
  }

  show_first_message(settings, extras, first, preview.text_lines(), console);
  for (std::size_t i = recipients.first; i < recipients.list.size(); ++i) {
    const AddressLine entry = read_address_line(recipients.list.line(i), settings.from_address);
    if (i != recipients.first) extras.to_name(entry);  // for what the conversion loses
    console.write_line("Would write " + int_text(numbers[i - recipients.first]).str() + ".msg to " +
                       entry.name + " at " + address_text(entry.to_address).str());
  }
  console.write_line(Text(count_line(numbers, recipients.count())));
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
  // The template given as the list too (under its own name or another) would mail the
  // list itself to everyone on it. ("-" is no name to look up.)
  if (settings.mail_file.view() != kStandardStreamName &&
      settings.addr_file.view() != kStandardStreamName &&
      same_file(fs, settings.mail_file.view(), settings.addr_file.view())) {
    console.write_error_line("Template and address list are the same file");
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
  // A run that goes on from a line of the list: the lines before it were checked with the
  // rest, since the list is the one a stopped run checked, and are passed over.
  const Recipients todo{recipients, recipients.first_from_line(settings.from_line)};
  if (todo.count() == 0) {
    console.write_error_line(settings.addr_file.str() + ": no recipients from line " +
                             grouped_number(settings.from_line) + " on");
    return failed(generate_result::nothing_from_line);
  }
  MessageExtras extras(settings, fs, clock);
  if (const StepResult prepared = extras.prepare(todo.count(), console); prepared.code != kStepOk) {
    return prepared;
  }
  if (settings.packet_mode()) {
    return deliver_packets(PacketDelivery{settings, fs, clock, console, recipients, todo.first,
                                          mail, problems, extras});
  }
  if (settings.dry_run) {
    return show_messages(settings, fs, clock, todo, mail, problems, extras, console);
  }
  std::size_t stored = 0;
  // Once messages are written, what the conversion lost is told however the run ends, and
  // a run that stops then says where, so that it can go on from there.
  const auto stop = [&](StepResult result, std::size_t at = 0) {
    extras.report(console);
    if (result.code != kStepOk && stored != 0) {
      result.stopped = StepResult::StopPoint{stored, todo.count(), recipients.line_number(at)};
    }
    return result;
  };

  // One area writes every message. Its cache follows the directory's reported changes, so
  // every commit numbers as an area opened afresh for it would, without reading the
  // directory again.
  UsedNumbersCache used_numbers(fs);
  const std::unique_ptr<MsgDirArea> area = MsgDirArea::create(fs, clock, &used_numbers);
  area->set_area_path(settings.netmail_path);
  area->set_mail_kind(MsgDirArea::kNetmail);
  AreaWriter<MsgDirArea> writer(*area);
  MessageMaker maker(settings, fs, clock, console, mail, problems, extras);
  // A template named in the current directory (which the run holds, whatever is renamed
  // around it) is followed through the netmail directory's change reports, so that a
  // message whose template nothing has touched costs no stat of it. A name through other
  // directories could come to lead elsewhere without a report of the file: it gets the stat.
  bool template_followed = false;
  // Before the first message: enough numbers for every recipient, or nothing is written. A
  // directory that cannot be opened is told after the first progress line, as it always was.
  std::vector<std::int32_t> numbers;
  const bool opened = area->open_area() == 0;
  if (opened) {
    if (StepResult checked = take_free_numbers(*area, settings, todo.count(), numbers, console);
        checked.code != kStepOk) {
      return checked;
    }
  }
  for (std::size_t i = todo.first; i < recipients.size(); ++i) {
    const AddressLine entry = read_address_line(recipients.line(i), settings.from_address);
    // Shown before anything touches the netmail directory: the whole name, and the
    // address as the list gives it.
    console.write_line("Generate message to " + entry.name + " at address " + entry.address_text);

    if (i == todo.first) {
      if (!opened) {
        if (area->open_area() != 0) {
          return stop(failed(generate_result::cannot_open_area,
                             directory_cause(fs, settings.netmail_path)));
        }
        if (StepResult checked = take_free_numbers(*area, settings, todo.count(), numbers, console);
            checked.code != kStepOk) {
          return checked;
        }
      }
      template_followed = settings.mail_file.view().find('/') == std::string_view::npos &&
                          used_numbers.follow_file(settings.mail_file.view());
    }

    const Text to_name = extras.to_name(entry);
    const bool untouched = template_followed && used_numbers.file_unchanged();
    if (StepResult made = maker.make(writer, entry, to_name, i == todo.first, untouched);
        made.code != kStepOk) {
      return stop(std::move(made), i);
    }
    if (const std::uint16_t code = area->commit_message(); code != 0) {
      // A message that could not even be begun: when the directory went away meanwhile,
      // that is what is told, as opening the area for this message would have told it.
      if (area->status() != 0 && area->open_area() != 0) {
        return stop(
            failed(generate_result::cannot_open_area, directory_cause(fs, settings.netmail_path)),
            i);
      }
      return stop(failed(generate_result::cannot_commit_message,
                         commit_cause(fs, *area, code, settings.netmail_path)),
                  i);
    }
    area->close_area();
    ++stored;
  }
  return stop({});
}

}  // namespace pellmor
