/*
 * Turns the words of a command line into a run of the generator and an exit status. run_pelm first
 * answers help and version, then fills one Settings object step by step: read_config puts in the
 * configuration, read_options works on the remaining words, and the program words are stored last.
 * Only then does the generate step given by the caller get the settings. A failing step ends the
 * run with kExitFailure, and the helpers above it build the error lines from the result code, the
 * cause and the settings.
 */
#include "generator/driver.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "files/io_error_message.h"
#include "files/io_state.h"
#include "ftn/text_utils.h"
#include "ftn/version.h"
#include "generator/options.h"
#include "generator/result_codes.h"

namespace pellmor {

namespace {

constexpr int kBannerColour = 15;
constexpr int kUsageColour = 11;
// Used for the line that closes the examples; the blocks printed after it go back to kUsageColour.
constexpr int kUsageLastLineColour = 10;
// The template and the list: fewer words than these show the usage screen.
constexpr std::size_t kFileNameCount = 2;

// The sample sender of the usage screen's examples (the same in both).
constexpr std::string_view kSampleOptions = "-FNIvan_Petrov -FA2:5020/1234.5";

// The console line for a failed generation run, with its cause; none for a code whose
// lines the run wrote itself.
std::optional<std::string> generate_error_line(const StepResult& result, const Settings& settings) {
  std::string line;
  // A code without a case prints no line at all in run_pelm, so a new result code that the run
  // does not report itself needs a case here.
  switch (result.code) {
    case generate_result::cannot_open_addr_file:
      line = "Error opening " + settings.addr_file.str();
      break;
    case generate_result::cannot_read_addr_file:
      line = "Error reading " + settings.addr_file.str();
      break;
    case generate_result::cannot_open_area:
      line = "Error accessing " + settings.netmail_path.text().str();
      break;
    case generate_result::cannot_commit_message:
      line = "Error writing message";
      break;
    case generate_result::cannot_open_mail_file:
      line = "Error opening " + settings.mail_file.str();
      break;
    case generate_result::cannot_read_mail_file:
      line = "Error reading " + settings.mail_file.str();
      break;
    case generate_result::cannot_write_packet:
      line = "Error writing packet";
      break;
    case generate_result::cannot_write_rest:
      line = "Error writing the rest of the list";
      break;
    default:
      return std::nullopt;
  }
  // The colon is added only together with a cause. With the list addr.lst and the cause "No such
  // file or directory" the line becomes "Error opening addr.lst: No such file or directory".
  if (!result.cause.empty()) line += ": " + result.cause;
  return line;
}

// "Error opening PELM.CFG" or "Error reading PELM.CFG", then where the file was found and
// why it failed.
std::string config_error_line(std::string_view what, const std::string& path,
                              const std::string& cause) {
  // An empty path drops out together with its colon: "Error opening PELM.CFG: No such file or
  // directory", against "Error opening PELM.CFG: /etc/pellmor/pelm.cfg: Permission denied". The
  // cause is appended unconditionally, so callers have to pass one that is not empty.
  std::string line = std::string(what) + " " + upper_text(Text(kConfigFileName)).str();
  if (!path.empty()) line += ": " + path;
  return line + ": " + cause;
}

// The last line of a run that stopped after it had stored messages: how far it came, and
// the line that --from-line takes to go on from there.
std::string stop_line(const StepResult::StopPoint& stop, const Settings& settings) {
  return "Stopped after " + grouped_number(stop.written) + " of " +
         grouped_number(stop.recipients) + " recipients; the next is line " +
         grouped_number(stop.next_line) + " of " + settings.addr_file.str();
}

}  // namespace

void show_banner(Console& console) {
  console.set_colour(kBannerColour);
  console.write_line("FTN Pellmor 1.0 for DOS");
  console.write_line("Copyright (C) the Pellmor developers");
  // Puts the normal colour back, so that what follows the banner is not printed in the banner's
  // colour.
  console.set_colour(kNormalColour);
}

void show_usage(Console& console) {
  const Text note = "                             (blanks must be changed to \"_\" chars)";
  const Text example = "   EXAMPLE: PELM ";
  console.write_line("");
  console.write_line_in_colour("     USAGE: PELM [MailFile] [AddrFile] <options>", kUsageColour);
  console.write_line("");
  // A braced list in a range-for needs elements of one type, so the literals are wrapped in Text
  // to stand beside note.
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
  // The attributes and the dry run, the words every program of Pellmor answers, and where
  // the settings come from.
  console.write_line("");
  for (const Text& line : {
           Text("            Also:      -PV             Generate messages with Private attribute"),
           Text("                       -CR             Generate messages with Crash attribute"),
           Text("                       -HO             Generate messages with Hold attribute"),
           Text("                       -DI             Direct flavour for packets in OUTBOUND"),
           Text("                       --dry-run       Check all, show the messages, write none"),
           Text("                       --from-line=N   Start at line N of AddrFile"),
           Text("                       --rest=FILE     Save the recipients not written in FILE"),
           Text("                       -h, -?, --help  Show this screen"),
           Text("                       --version       Show the version"),
           Text("                       --config=FILE   Read the settings from FILE"),
           Text("                       AddrFile \"-\"    Read the list from standard input"),
       }) {
    console.write_line_in_colour(line, kUsageColour);
  }
  console.write_line("");
  // This order is plain text, not derived from the lookup, which is left to the ConfigOpener given
  // to run_pelm. A change to the search has to be repeated here by hand.
  for (const Text& line : {
           Text("   PELM.CFG is read from the first of these that exists:"),
           Text("      ./pelm.cfg (in any letter case)"),
           Text("      $PELM_CONFIG"),
           Text("      $XDG_CONFIG_HOME/pellmor/pelm.cfg (~/.config/pellmor/pelm.cfg)"),
           Text("      /etc/pellmor/pelm.cfg"),
       }) {
    console.write_line_in_colour(line, kUsageColour);
  }
}

void show_version(Console& console) {
  console.write_line(Text("pelm (Pellmor) ") + kPellmorVersion);
}

int run_pelm(const std::vector<Text>& args, Console& console, const ConfigOpener& open_config,
             const GenerateStep& generate) {
  // Help and version are answered before anything is read, so they work without pelm.cfg.
  const ProgramWords words = take_program_words(args);
  // Comes before the banner, so the version is the only output, and before the help test, so
  // --version wins when both are given.
  if (words.version) {
    show_version(console);
    return kExitSuccess;
  }
  show_banner(console);
  // Asking for help is a success, too few words is a usage error: "pelm tpl.txt" leaves one word,
  // 1 < 2, and ends with kExitUsage after the same screen.
  if (words.help || words.rest.size() < kFileNameCount) {
    show_usage(console);
    return words.help ? kExitSuccess : kExitUsage;
  }

  std::optional<std::size_t> from_line;
  // Checked before the configuration is opened, so a bad number is reported even where there is no
  // pelm.cfg. An absent option leaves from_line empty, which is not an error.
  if (words.from_line) {
    from_line = from_line_number(*words.from_line);
    if (!from_line) {
      console.write_error_line("Bad line number in --from-line: \"" + *words.from_line + "\"");
      return kExitFailure;
    }
  }

  Settings settings;
  const ConfigFile config = open_config(words.config);
  // Without a source, the path tells two cases apart: empty means that no file was found,
  // otherwise a file was found but could not be opened and config.failure says why.
  if (!config.source) {
    // Nothing found anywhere: the line names no path, as it always has.
    const std::string cause = config.path.empty() ? std::strerror(ENOENT) : config.failure;
    console.write_error_line(config_error_line("Error opening", config.path, cause));
    return kExitFailure;
  }
  switch (read_config(settings, console, *config.source)) {
    case kStepOk:
      break;
    case config_result::read_failed:
      // The message is built from last_io_error while the arguments are evaluated, before the
      // console writes anything. Other input or output placed ahead of this could replace the
      // cause.
      console.write_error_line(
          config_error_line("Error reading", config.path, io_error_message(last_io_error)));
      return kExitFailure;
    default:  // a missing key: read_config has named it
      return kExitFailure;
  }

  // Has to follow read_config, because both write to the same settings and options such as -FN
  // change values that the file may have set. The cause is printed without a prefix, so it must be
  // a complete line.
  if (const StepResult options = read_options(settings, words.rest); options.code != kStepOk) {
    console.write_error_line(options.cause);
    return kExitFailure;
  }
  settings.dry_run = words.dry_run;
  // A missing --from-line becomes 0, while --from-line=5 becomes 5. Since these fields are
  // assigned after both readers, a value left in them earlier would be overwritten.
  settings.from_line = from_line.value_or(0);
  settings.rest_file = words.rest_file;
  settings.config_path = config.path;

  const StepResult result = generate(settings);
  if (result.code == kStepOk) return kExitSuccess;
  // The two lines are independent: a code that generate_error_line does not know can still be
  // followed by the stop line, and a failure without a stop point prints only its cause. The stop
  // line comes last because it tells where to resume.
  if (const auto line = generate_error_line(result, settings)) console.write_error_line(*line);
  if (result.stopped) console.write_error_line(stop_line(*result.stopped, settings));
  return kExitFailure;
}

}  // namespace pellmor
