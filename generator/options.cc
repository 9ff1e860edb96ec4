#include "generator/options.h"

#include "ftn/net_address.h"
#include "ftn/text_utils.h"
#include "generator/address_list.h"
#include "generator/input_problems.h"
#include "generator/result_codes.h"

namespace pellmor {

namespace {

constexpr std::size_t kOptionLength = 3;  // -KS, -FN, -FA, ...; what follows is the value

bool starts_with(const Text& text, std::string_view prefix) {
  return text.view().substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kConfigWord = "--config=";
constexpr std::string_view kDryRunWord = "--dry-run";
constexpr std::string_view kFromLineWord = "--from-line=";
constexpr std::string_view kRestWord = "--rest=";

}  // namespace

ProgramWords take_program_words(const std::vector<Text>& args) {
  ProgramWords words;
  for (const Text& arg : args) {
    const std::string_view word = arg.view();
    if (word == "-h" || word == "-?" || word == "--help") {
      if (!words.version) words.help = true;
    } else if (word == "--version") {
      if (!words.help) words.version = true;
    } else if (word.starts_with(kConfigWord)) {
      words.config = std::string(word.substr(kConfigWord.size()));
    } else if (word == kDryRunWord) {
      words.dry_run = true;
    } else if (word.starts_with(kFromLineWord)) {
      words.from_line = std::string(word.substr(kFromLineWord.size()));
    } else if (word.starts_with(kRestWord)) {
      words.rest_file = std::string(word.substr(kRestWord.size()));
    } else {
      words.rest.push_back(arg);
    }
  }
  return words;
}

std::optional<std::size_t> from_line_number(std::string_view text) {
  // More digits than this cannot be a line of any list.
  constexpr std::size_t kMostDigits = 15;
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  std::size_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  if (number == 0) return std::nullopt;
  return number;
}

StepResult read_options(Settings& settings, const std::vector<Text>& args) {
  if (args.size() < 2) return {options_result::too_few_arguments, {}};
  const NetAddress configured = settings.from_address;

  // The first two words are file names whatever they look like.
  settings.mail_file = args[0];
  settings.addr_file = args[1];

  bool subject_given = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const Text& arg = args[i];
    const Text upper = upper_text(arg);  // for the tests only; values keep their letters
    if (!starts_with(upper, "-")) {
      // A subject typed with blanks comes as several words: they are joined again.
      const Text word = replace_char(arg, '_', ' ');
      settings.whole_subject = subject_given ? settings.whole_subject + " " + word : word;
      settings.subject = settings.whole_subject;
      subject_given = true;
    } else if (starts_with(upper, "-KS")) {
      settings.kill_sent = true;  // the command line can switch Kill/Sent on, never off
    } else if (starts_with(upper, "-PV")) {
      settings.private_mail = true;  // these attributes too are switched on only
    } else if (starts_with(upper, "-CR")) {
      settings.crash = true;
    } else if (starts_with(upper, "-HO")) {
      settings.hold = true;
    } else if (starts_with(upper, "-DI")) {
      settings.direct = true;  // the flavour of packets in an outbound
    } else if (starts_with(upper, "-FN")) {
      settings.whole_from_name = replace_char(arg.sub(kOptionLength), '_', ' ');
      settings.from_name = settings.whole_from_name;
      settings.from_name_on_command_line = true;
    } else if (starts_with(upper, "-FA")) {
      // Read as a list's address is, with pelm.cfg's sender for the parts it leaves out.
      const Text address = arg.sub(kOptionLength);
      if (!is_recipient_address(address.view())) {
        return {options_result::bad_from_address,
                "Bad address in -FA: " + InputProblems::quoted(address.view())};
      }
      settings.from_address = parse_address(address, configured);
    }
  }
  return {};
}

}  // namespace pellmor
