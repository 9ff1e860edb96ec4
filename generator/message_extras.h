// What pelm.cfg and the command line add to every message of today's netmail: the MSGID,
// TZUTC and CHRS control lines, the Private, Crash and Hold attributes, high water, and
// every text converted into the messages' charset. Without any of them each message is
// exactly as it always was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ftn/clock.h"
#include "ftn/console.h"
#include "ftn/date_time.h"
#include "ftn/text.h"
#include "generator/address_list.h"
#include "generator/message_charset.h"
#include "generator/msgid_sequence.h"
#include "generator/result_codes.h"
#include "generator/settings.h"

namespace pellmor {

class FileSystem;
class MessageWriter;

class MessageExtras {
 public:
  // `settings`, `fs` and `clock` must outlive the object.
  MessageExtras(const Settings& settings, FileSystem& fs, const Clock& clock);

  // Checks the charsets and the MSGID sequence file before the first of `messages`
  // messages. A real run takes its first MSGID serials now; a dry run only looks at the
  // file, for the serial its first message shows. A failure is told in an error line here and comes
  // back as settings_refused or msgid_failed.
  StepResult prepare(std::size_t messages, Console& console);

  // The header's texts, in the messages' charset and cut to their fields.
  const Text& from_name() const { return from_name_; }
  const Text& subject() const { return subject_; }
  const Text& origin() const { return origin_; }
  // The recipient's name for the header and the "@Name" macro.
  Text to_name(const AddressLine& entry);

  // Sets the attributes of a begun message and writes its MSGID, TZUTC and
  // CHRS lines, which follow its routing lines. `written` is the message's time. False
  // when no MSGID serial could be had; the error line is written then.
  bool add_to(MessageWriter& area, PackedDateTime written, Console& console);

  // Puts a template line (of any length) into the message whole, with its first "@Name"
  // replaced by `to_name`. Characters lost in the conversion are counted for the first
  // message only, since every message has the same template.
  void put_template_line(MessageWriter& area, std::string_view line, const Text& to_name,
                         bool first);

  // HIGHWATER: number 1 is never used.
  bool high_water() const { return settings_.high_water; }

  // One line per input that lost characters in the conversion.
  void report(Console& console) const;

 private:
  std::string converted_template_line(std::string_view line, const Text& to_name, bool count);
  // The texts of pelm.cfg and the command line, in the messages' charset.
  void convert_settings();
  StepResult prepare_msgid(std::size_t messages, Console& console);

  const Settings& settings_;
  FileSystem& fs_;
  const Clock& clock_;
  MessageCharset charset_;
  bool converting_ = false;  // a CHARSET is named: texts go through charset_
  ReplacedCharacters replaced_;
  Text from_name_, subject_, origin_;
  std::optional<Text> chrs_line_;
  std::unique_ptr<MsgidSequence> msgid_;
  std::optional<std::uint32_t> first_serial_;  // taken by prepare, used by the first message
};

}  // namespace pellmor
