#include "generator/driver.h"

#include <optional>

#include "ftn/text_utils.h"
#include "generator/options.h"
#include "generator/result_codes.h"

namespace pellmor {

namespace {

constexpr int kBannerColour = 15;
constexpr int kUsageColour = 11;
constexpr int kUsageLastLineColour = 10;
constexpr int kErrorColour = 12;

// The sample sender of the usage screen's examples (the same in both).
constexpr std::string_view kSampleOptions = "-FNIvan_Petrov -FA2:5020/1234.5";

// The console line for a failed generation run; none for an unknown code.
std::optional<Text> generate_error_line(std::uint16_t code, const Settings& settings) {
  switch (code) {
    case generate_result::cannot_open_addr_file:
      return Text("Error opening ") + settings.addr_file;
    case generate_result::cannot_read_addr_file:
      return Text("Error reading ") + settings.addr_file;
    case generate_result::cannot_open_area:
      return Text("Error accessing ") + settings.netmail_path.text();
    case generate_result::cannot_commit_message:
      return Text("Error writing message");
    case generate_result::cannot_open_mail_file:
      return Text("Error opening ") + settings.mail_file;
    case generate_result::cannot_read_mail_file:
      return Text("Error reading ") + settings.mail_file;
    default:
      return std::nullopt;
  }
}

}  // namespace

void show_banner(Console& console) {
  console.set_colour(kBannerColour);
  console.write_line("FTN Pellmor 1.0 for DOS");
  console.write_line("Copyright (C) the Pellmor developers");
  console.set_colour(kNormalColour);
}

void show_usage(Console& console) {
  const Text note = "                             (blanks must be changed to \"_\" chars)";
  const Text example = "   EXAMPLE: PELM ";
  console.write_line("");
  console.write_line_in_colour("     USAGE: PELM [MailFile] [AddrFile] <options>", kUsageColour);
  console.write_line("");
  for (const Text& line : {
           Text("            [MailFile] - file with template message"),
           Text("                         (see documentation for list of available macros)"),
           Text("            [AddrFile] - file with list of addresses"),
           Text("                         (format of this file described in documentation)"),
           Text("            Options:   -KS   Generate messages with Kill/Sent attribute"),
           Text("                       -FN*  Change FromName, where * - you name"),
           note,
           Text("                       -FA*  Change FromAddr, where * - you address"),
           Text("                       All other sets of chars interpreting as a subject"),
           note,
       }) {
    console.write_line_in_colour(line, kUsageColour);
  }
  console.write_line("");
  // The subject word is "Вышел" in code page 866.
  console.write_line_in_colour(example +
                                   "my_mail.txt  addr_lst.txt -KS \x82\xEB\xE8\xA5\xAB"
                                   "_FTN_Pellmor_1.0!",
                               kUsageColour);
  console.write_line_in_colour(example + "mail_tpl.txt fido_lst.txt " + kSampleOptions,
                               kUsageColour);
  console.write_line_in_colour(example + "mailfile.txt addr_my.txt  " + kSampleOptions + " -KS",
                               kUsageColour);
  console.write_line_in_colour("   See documentation for additional information.",
                               kUsageLastLineColour);
}

int run_pelm(const std::vector<Text>& args, Console& console, const ConfigOpener& open_config,
             const GenerateStep& generate) {
  show_banner(console);

  Settings settings;
  const Text config_name = upper_text(Text(kConfigFileName));
  switch (read_config(settings, console, open_config)) {
    case kStepOk:
      break;
    case config_result::cannot_open:
      console.write_line_in_colour(Text("Error opening ") + config_name, kErrorColour);
      return kExitFailure;
    case config_result::read_failed:
      console.write_line_in_colour(Text("Error reading ") + config_name, kErrorColour);
      return kExitFailure;
    default:  // a missing key: read_config has named it
      return kExitFailure;
  }

  if (read_options(settings, args) != kStepOk) {
    show_usage(console);
    return kExitSuccess;
  }

  const std::uint16_t code = generate(settings);
  if (code == kStepOk) return kExitSuccess;
  if (const auto line = generate_error_line(code, settings)) {
    console.write_line_in_colour(*line, kErrorColour);
  }
  return kExitFailure;
}

}  // namespace pellmor
