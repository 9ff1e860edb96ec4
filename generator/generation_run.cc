#include "generator/generation_run.h"

#include <memory>
#include <string>

#include "files/file_stream.h"
#include "ftn/date_time.h"
#include "ftn/text_file.h"
#include "ftn/text_utils.h"
#include "generator/address_list.h"
#include "generator/result_codes.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/used_numbers_cache.h"

namespace pellmor {

namespace {

// Copies the template into the message, the first "@Name" of each line replaced.
// False when a line cannot be read.
bool put_template(MsgArea& area, TextReader& reader, const Text& to_name) {
  do {
    std::string line;
    if (!reader.read_line(line)) return false;
    area.put_line(replace_first(Text(line), kNameMacro, to_name));
  } while (!reader.at_end());
  return !reader.failed();
}

}  // namespace

std::uint16_t generate_messages(const Settings& settings, FileSystem& fs, const Clock& clock,
                                Console& console) {
  std::uint16_t code = 0;
  const std::unique_ptr<ByteSource> list_file =
      open_byte_source(fs, settings.addr_file.view(), code);
  if (!list_file) return generate_result::cannot_open_addr_file;
  TextReader list(*list_file);
  // Every line opens an area on the same directory: one cache follows it for all of them.
  UsedNumbersCache used_numbers(fs);

  do {
    std::string raw_line;
    if (!list.read_line(raw_line)) return generate_result::cannot_read_addr_file;
    const AddressLine entry = read_address_line(Text(raw_line), settings.from_address);
    // Shown before anything touches the netmail directory: the whole name, and the
    // address as the list gives it.
    console.write_line(Text("Generate message to ") + entry.name + " at address " +
                       entry.address_text);

    const std::unique_ptr<MsgDirArea> area = MsgDirArea::create(fs, clock, &used_numbers);
    area->set_area_path(settings.netmail_path);
    if (area->open_area() != 0) return generate_result::cannot_open_area;

    area->set_mail_kind(MsgDirArea::kNetmail);
    area->begin_message();
    area->set_from_name(settings.from_name);
    area->set_to_name(entry.to_name);
    // The sender first: its point line, then the recipient's, then the zone line.
    area->set_orig_address(settings.from_address);
    area->set_dest_address(entry.to_address);
    area->set_subject(settings.subject);
    area->set_date_text(date_text(now_packed(clock)));
    area->set_time_text(time_text(now_packed(clock)));
    area->set_local(true);
    if (settings.kill_sent) area->set_kill_sent(true);

    {
      const std::unique_ptr<ByteSource> mail_file =
          open_byte_source(fs, settings.mail_file.view(), code);
      if (!mail_file) return generate_result::cannot_open_mail_file;
      TextReader mail(*mail_file);
      if (!put_template(*area, mail, entry.to_name)) return generate_result::cannot_read_mail_file;
    }

    area->put_line(" ");
    area->put_line(kTearline);
    area->put_line(Text(" * Origin: ") + settings.origin.text() + " (" +
                   address_text(settings.from_address) + ")");
    if (area->commit_message() != 0) return generate_result::cannot_commit_message;
    area->close_area();
  } while (!list.at_end());
  return list.failed() ? generate_result::cannot_read_addr_file : kStepOk;
}

}  // namespace pellmor
