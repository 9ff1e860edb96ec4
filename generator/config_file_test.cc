/*
 * Feeds configuration texts to read_config and checks the code it returns, the settings it stores
 * and the error lines it writes. Many of the texts are kValidConfig with lines added before or
 * after it, and the expected settings are then valid_settings() with the fields those lines
 * change. Such results are compared through describe, so a field counts there only as far as
 * describe prints it; the uncut name and origin are compared directly in a test of their own.
 * FailingSource takes the place of the in-memory source where a read has to fail part of the way
 * through.
 */
#include "generator/config_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "generator/result_codes.h"
#include "generator/settings_printer.h"
#include "testing/console_capture.h"

namespace pellmor {
namespace {

using test_support::ConsoleCapture;

// Reads the configuration from `bytes`, handed out in small pieces.
std::uint16_t read_config_of(Settings& settings, Console& console, const std::string& bytes) {
  // Every line of kValidConfig is longer than seven bytes, so the reader has to join pieces to get
  // a whole line, and a key or a line end may fall across two of them.
  StringByteSource source(bytes, 7);
  return read_config(settings, console, source);
}

// The reader empties these two; anything else it leaves alone unless a key sets it.
Settings before_reading() {
  Settings s;
  s.subject = "left over";
  // No case below has 9:9/9.9 as its FROMADDRESS, so finding this address after a read would mean
  // that it was neither cleared nor replaced.
  s.from_address = {9, 9, 9, 9};
  return s;
}

// Holds the five required keys and no optional one. Since the first line of a key wins, a case
// overrides a key by putting its own line before this text; a line put after it counts only for a
// key not named here. The final line end lets further lines be appended directly.
const std::string kValidConfig =
    "NETMAILPATH /var/spool/ftn/netmail\r\n"
    "KILLSENT no\r\n"
    "FROMNAME Node_Keeper\r\n"
    "FROMADDRESS 2:5020/1.2\r\n"
    "ORIGIN \"Example station\"\r\n";

// What kValidConfig must turn into: the path gains its final slash and the underscore in the name
// becomes a blank. The subject stays empty because read_config clears it. whole_from_name and
// whole_origin are left unset here although read_config fills them, so this object is fit for
// comparison through describe, not field by field.
Settings valid_settings() {
  Settings s;
  s.netmail_path = "/var/spool/ftn/netmail/";
  s.kill_sent = false;
  s.from_name = "Node Keeper";
  s.from_address = {2, 5020, 1, 2};
  s.origin = "Example station";
  return s;
}

// The line carries no colour codes even on a colour console, because read_config writes it with
// kNormalColour. The file name is kConfigFileName in capitals, whatever file the bytes came from.
std::string missing(const char* key) {
  return std::string("Parameter ") + key + " must be defined in PELM.CFG\n";
}

// A refused value is an error line in the error colour.
std::string in_red(const std::string& line) { return "\x1B[91m" + line + "\x1B[0m\n"; }

// A FROMADDRESS that is not a whole address.
std::string bad_sender(const std::string& text) {
  // The value is shown as it was typed, between quotes, so a FROMADDRESS line without a value ends
  // in a bare pair of quotes.
  return in_red("Bad FROMADDRESS in PELM.CFG: \"" + text + "\"");
}

// One row of the table: a file's bytes and all that reading them must produce. Rows with a code
// other than kStepOk give nullptr for `expect`, since the settings are not compared after a
// refusal.
struct ConfigCase {
  const char* what;
  std::string file;
  std::uint16_t code;
  std::string console;                    // what read_config itself writes
  std::function<void(Settings&)> expect;  // changes to valid_settings() (for code 0)
};

// Runs the whole table of files through read_config, the refused ones and those with optional keys
// included. The required keys are checked in the order of kKeyNames, not in the order of the file,
// which decides the error expected when a file has several things wrong with it.
TEST(ReadConfigTest, ReadsTheFiveKeys) {
  // Five characters more than from_name keeps, so the cut at 35 shows.
  const std::string name40(40, 'N');
  // Five characters more than origin keeps, so the cut at 75 shows.
  const std::string origin80(80, 'o');
  // Some of the functions in the rows hold references to name40 and origin80, so those two strings
  // must outlive the table.
  const ConfigCase cases[] = {
      {"a plain file", kValidConfig, kStepOk, "", [](Settings&) {}},
      {"keys reversed, in small letters, between blank and comment lines",
       "; pelm settings\n\norigin \"Example station\"\n  # comment\n"
       "fromaddress 2:5020/1.2\r\nFromName Node_Keeper\rkillsent no\n\n\n"
       "netmailPath /var/spool/ftn/netmail",
       kStepOk, "", [](Settings&) {}},
      {"the first line of a key wins", "NETMAILPATH /first\nNETMAILPATH /second\n" + kValidConfig,
       kStepOk, "", [](Settings& s) { s.netmail_path = "/first/"; }},
      {"a path keeps its one final slash and its letters",
       "NETMAILPATH /Var/Mail/\n" + kValidConfig, kStepOk, "",
       [](Settings& s) { s.netmail_path = "/Var/Mail/"; }},
      {"only the path before a blank is taken", "NETMAILPATH /var/my mail\n" + kValidConfig,
       kStepOk, "", [](Settings& s) { s.netmail_path = "/var/my/"; }},
      {"blanks, tabs and control bytes around a line do not matter",
       " \t NETMAILPATH   /spool \t\x01\n" + kValidConfig, kStepOk, "",
       [](Settings& s) { s.netmail_path = "/spool/"; }},
      {"KILLSENT yes in any case", "KILLSENT yEs\n" + kValidConfig, kStepOk, "",
       [](Settings& s) { s.kill_sent = true; }},
      {"KILLSENT Y is no", "KILLSENT Y\nKILLSENT YES\n" + kValidConfig, kStepOk, "",
       [](Settings&) {}},
      {"KILLSENT 1 is no", "KILLSENT 1\n" + kValidConfig, kStepOk, "", [](Settings&) {}},
      {"KILLSENT alone is no", "KILLSENT\nKILLSENT YES\n" + kValidConfig, kStepOk, "",
       [](Settings&) {}},
      {"a name keeps 35 characters", "FROMNAME " + name40 + "\n" + kValidConfig, kStepOk, "",
       [&](Settings& s) { s.from_name = name40.substr(0, 35); }},
      {"a node address, in hex too, with a domain",
       "FROMADDRESS $2:5020/$FF@fidonet\n" + kValidConfig, kStepOk, "",
       [](Settings& s) {
         // $FF is hexadecimal for 255 and $2 is plain 2. The domain after the @ is not stored, and
         // the point left out becomes 0 from the empty address that read_config passes as the
         // default.
         s.from_address = {2, 5020, 255, 0};
       }},
      {"the highest parts", "FROMADDRESS 65535:65535/65535.65535\n" + kValidConfig, kStepOk, "",
       [](Settings& s) {
         // 65535 is the highest number accepted in a part; the row with node 70000 shows a larger
         // one being refused rather than cut down.
         s.from_address = {65535, 65535, 65535, 65535};
       }},
      // The sender's address must be whole: nothing can fill a part it leaves out.
      {"an address without zone", "FROMADDRESS 23/45\n" + kValidConfig,
       config_result::value_refused, bad_sender("23/45"), nullptr},
      {"a zone and net only", "FROMADDRESS 2:5020\n" + kValidConfig, config_result::value_refused,
       bad_sender("2:5020"), nullptr},
      {"a letter in the node", "FROMADDRESS 2:5020/99x9\n" + kValidConfig,
       config_result::value_refused, bad_sender("2:5020/99x9"), nullptr},
      {"a node above 65535", "FROMADDRESS 2:5020/70000\n" + kValidConfig,
       config_result::value_refused, bad_sender("2:5020/70000"), nullptr},
      {"an empty point", "FROMADDRESS 2:5020/1.\n" + kValidConfig, config_result::value_refused,
       bad_sender("2:5020/1."), nullptr},
      {"a word, not an address", "FROMADDRESS foo\n" + kValidConfig, config_result::value_refused,
       bad_sender("foo"), nullptr},
      {"no value", "FROMADDRESS\n" + kValidConfig, config_result::value_refused, bad_sender(""),
       nullptr},
      {"a bad address is told before a missing key after it",
       "netmailpath /m\nkillsent yes\nfromname A\nfromaddress 1:2\n", config_result::value_refused,
       bad_sender("1:2"), nullptr},
      {"an origin keeps 75 characters", "ORIGIN \"" + origin80 + "\"\n" + kValidConfig, kStepOk, "",
       [&](Settings& s) { s.origin = origin80.substr(0, 75); }},
      {"quotes and blanks inside the origin stay",
       "ORIGIN   \"The \"best\" station \" \n" + kValidConfig, kStepOk, "",
       [](Settings& s) { s.origin = "The \"best\" station "; }},
      {"an origin without quotes is the rest of the line",
       "ORIGIN   Example station \t\n" + kValidConfig, kStepOk, "",
       [](Settings& s) { s.origin = "Example station"; }},
      {"a quoted origin ends at its last quote", "ORIGIN \"X\" ; note\n" + kValidConfig, kStepOk,
       "", [](Settings& s) { s.origin = "X"; }},
      {"a quoted origin without its closing quote runs to the end",
       "ORIGIN \"Example station\n" + kValidConfig, kStepOk, "",
       [](Settings& s) { s.origin = "Example station"; }},
      {"an origin after a tab", "ORIGIN\t\"Tabbed\"\n" + kValidConfig, kStepOk, "",
       [](Settings& s) { s.origin = "Tabbed"; }},
      {"ORIGIN alone gives an empty origin", "ORIGIN\n" + kValidConfig, kStepOk, "",
       [](Settings& s) { s.origin = ""; }},
      {"empty quotes", "ORIGIN \"\"\n" + kValidConfig, kStepOk, "",
       [](Settings& s) { s.origin = ""; }},
      {"a tab separates key and value",
       "NETMAILPATH\t/var/mail\nFROMNAME \t Tab_Name\n" + kValidConfig, kStepOk, "",
       [](Settings& s) {
         s.netmail_path = "/var/mail/";
         // The blank, tab and blank before the value count as one separator, so Tab_Name is still
         // the second word of its line.
         s.from_name = "Tab Name";
       }},
      {"a UTF-8 byte-order mark before the first key is ignored",
       "\xEF\xBB\xBFNETMAILPATH /bom\n" + kValidConfig, kStepOk, "",
       [](Settings& s) { s.netmail_path = "/bom/"; }},
      {"a byte-order mark before a blank line", "\xEF\xBB\xBF\r\n" + kValidConfig, kStepOk, "",
       [](Settings&) {}},
      {"the optional keys of today's netmail",
       kValidConfig + "MSGID yes\nSEQFILE /var/lib/pellmor/msgid.seq\nTZUTC Yes\nCHARSET cp866\n"
                      "TEMPLATE_CHARSET\tUTF-8\nHIGHWATER YES\n",
       kStepOk, "",
       [](Settings& s) {
         // A yes counts in any letter case, as the three spellings in this file show.
         s.msgid = true;
         // Only the key is compared in capitals. Values are taken from the line as it was typed,
         // so the small letters of this path and of cp866 survive.
         s.msgid_sequence = "/var/lib/pellmor/msgid.seq";
         s.tzutc = true;
         s.charset = "cp866";
         s.template_charset = "UTF-8";
         s.high_water = true;
       }},
      {"optional keys are yes only when they say so, and their first line counts",
       "MSGID no\nMSGID yes\nTZUTC 1\nHIGHWATER\n" + kValidConfig + "HIGHWATER yes\n", kStepOk, "",
       [](Settings&) {}},
      {"optional keys may stand anywhere", "charset CP437\n" + kValidConfig + "tzutc yes\n",
       kStepOk, "",
       [](Settings& s) {
         // The key in small letters is found all the same, and it stands before the required keys:
         // the place of a line matters only against another line of the same key.
         s.charset = "CP437";
         s.tzutc = true;
       }},
      {"optional keys do not stand in for a missing one", "MSGID yes\nCHARSET CP866\n",
       config_result::key_missing, missing("NETMAILPATH"), nullptr},
      {"an empty file names the first key", "", config_result::key_missing, missing("NETMAILPATH"),
       nullptr},
      {"only the first missing key is named", "ORIGIN \"x\"\n", config_result::key_missing,
       missing("NETMAILPATH"), nullptr},
      {"a tab after the key but no value", "NETMAILPATH\t\nKILLSENT no\n",
       config_result::key_missing, missing("NETMAILPATH"), nullptr},
      {"a longer key word does not match", "NETMAILPATHS /var/mail\n", config_result::key_missing,
       missing("NETMAILPATH"), nullptr},
      {"a path without a value is missing, not the root directory",
       "NETMAILPATH\nNETMAILPATH /var/mail\n" + kValidConfig, config_result::key_missing,
       missing("NETMAILPATH"), nullptr},
      {"the last key missing", "netmailpath /m\nkillsent yes\nfromname A\nfromaddress 1:2/3\n",
       config_result::key_missing, missing("ORIGIN"), nullptr},
      {"packets for a tosser's inbound, no netmail directory needed",
       "PACKETS /var/spool/ftn/inbound\nPACKETTO 2:5020/9\nPKTPASSWORD Secret8c\n"
       "KILLSENT no\nFROMNAME Node_Keeper\nFROMADDRESS 2:5020/1.2\nORIGIN \"Example station\"\n",
       kStepOk, "",
       [](Settings& s) {
         // With PACKETS set, a NETMAILPATH that is not there is skipped instead of reported, and
         // the field keeps its empty default.
         s.netmail_path = "";
         s.packets_dir = "/var/spool/ftn/inbound/";
         // PACKETTO names no point, so the point is 0.
         s.packet_to = NetAddress{2, 5020, 9, 0};
         // Exactly eight characters, the longest password accepted; the nine of NineChars are
         // refused further down.
         s.packet_password = "Secret8c";
       }},
      {"an outbound routed via the hub, with a wait for busy nodes",
       kValidConfig + "OUTBOUND /var/spool/ftn/outbound/\nROUTEVIA 2:5020/9\nBSYWAIT 5\n", kStepOk,
       "",
       [](Settings& s) {
         // The value ends in a slash already, and no second one is added. NETMAILPATH is present
         // here too and is still stored, though OUTBOUND would let it be left out.
         s.outbound_dir = "/var/spool/ftn/outbound/";
         s.route_via = NetAddress{2, 5020, 9, 0};
         s.busy_wait = 5;
       }},
      {"a packet password longer than 8 characters is refused",
       kValidConfig + "PACKETS /in\nPKTPASSWORD NineChars\n", config_result::value_refused,
       in_red("PKTPASSWORD in PELM.CFG is longer than 8 characters"), nullptr},
      {"a hub address that is no whole address is refused", kValidConfig + "ROUTEVIA 2:5020\n",
       config_result::value_refused, in_red("Bad ROUTEVIA in PELM.CFG: \"2:5020\""), nullptr},
      {"a packet's addressee that is no whole address is refused",
       kValidConfig + "PACKETS /in\nPACKETTO 5020/9x\n", config_result::value_refused,
       in_red("Bad PACKETTO in PELM.CFG: \"5020/9x\""), nullptr},
      {"PACKETS and OUTBOUND together are refused", kValidConfig + "PACKETS /in\nOUTBOUND /ob\n",
       config_result::value_refused, in_red("PACKETS and OUTBOUND cannot both be set in PELM.CFG"),
       nullptr},
      {"a waiting time that is no number is refused", kValidConfig + "BSYWAIT soon\n",
       config_result::value_refused,
       in_red("BSYWAIT in PELM.CFG is not a number of seconds: \"soon\""), nullptr},
      {"without PACKETS or OUTBOUND the netmail directory is still required",
       "PACKETTO 2:5020/9\nKILLSENT no\n", config_result::key_missing, missing("NETMAILPATH"),
       nullptr},
      {"a byte 0x1A ends the file",
       "NETMAILPATH /m\n\x1A"
       "FROMNAME x\n",
       config_result::key_missing, missing("KILLSENT"), nullptr},
  };
  for (const ConfigCase& c : cases) {
    // Fresh settings for each row, so that nothing stored by one file can make the next one pass.
    Settings actual = before_reading();
    ConsoleCapture out(true);  // a missing key is written without a colour change
    // The checks do not stop the loop: after a row fails, the later rows still run, and `what`
    // tells which one it was.
    EXPECT_EQ(read_config_of(actual, out.console(), c.file), c.code) << c.what;
    EXPECT_EQ(out.errors(), c.console) << c.what;
    // Whatever read_config has to say goes to the error output; ordinary output stays empty even
    // when a file is refused.
    EXPECT_EQ(out.text(), "") << c.what;
    // An empty function must not be called, so the rows with nullptr end here.
    if (c.expect) {
      Settings expected = valid_settings();
      c.expect(expected);
      EXPECT_EQ(describe(actual), describe(expected)) << c.what;
    }
  }
}

// With a CHARSET the sender's name and the origin are converted before they are cut, so the
// reader keeps them whole as well.
TEST(ReadConfigTest, NameAndOriginAreKeptWholeBesideTheirFields) {
  const std::string name40(40, 'N');
  const std::string origin80(80, 'o');
  Settings s = before_reading();
  ConsoleCapture out(false);
  // Stops the test when the read is refused, since the fields checked below would then not have
  // been filled. The two long lines come before kValidConfig and so win over its own name and
  // origin.
  ASSERT_EQ(read_config_of(s, out.console(),
                           "FROMNAME " + name40 + "\nORIGIN \"" + origin80 + "\"\n" + kValidConfig),
            kStepOk);
  // The same 40 characters are stored twice: cut to 35 in from_name and uncut in whole_from_name.
  EXPECT_EQ(s.from_name.view(), name40.substr(0, 35));
  EXPECT_EQ(s.whole_from_name, name40);
  EXPECT_EQ(s.whole_origin, origin80);
  EXPECT_EQ(s.whole_subject, "");
  // A name taken from the file must not pass for one given on the command line; read_config leaves
  // this flag alone.
  EXPECT_FALSE(s.from_name_on_command_line);
}

// The whole file is read before anything is stored, and the keys are then handled in the order of
// kKeyNames. NETMAILPATH is stored, KILLSENT is found missing and ends the work, and FROMNAME,
// which comes after it in that order, is never reached although its line is the first in the file.
TEST(ReadConfigTest, KeysBeforeTheMissingOneAreStored) {
  Settings s = before_reading();
  ConsoleCapture out(false);
  EXPECT_EQ(read_config_of(s, out.console(), "FROMNAME Sysop\nNETMAILPATH /m\n"),
            config_result::key_missing);
  // Starts from plain defaults, not from before_reading(): the old subject and address must be
  // gone even when the read ends with an error.
  Settings expected;
  expected.netmail_path = "/m/";
  EXPECT_EQ(describe(s), describe(expected));  // KILLSENT is missing; FROMNAME not yet taken
}

// Bytes that can be read up to `good` and then fail.
class FailingSource final : public ByteSource {
 public:
  // `good` should not exceed the length of `bytes`. With a larger value the reads would go on
  // succeeding with zero bytes at the end of the text, and the failure would never come.
  FailingSource(std::string bytes, std::size_t good) : bytes_(std::move(bytes)), good_(good) {}
  bool read(char* buffer, std::size_t capacity, std::size_t& got) override {
    // The failure comes only on the call after the last good byte was handed out, so the reader
    // gets everything before that point first. `got` is left untouched.
    if (pos_ >= good_) return false;
    // The smallest of three limits: the room in the buffer, the good bytes left and the text left.
    // None of the differences can wrap, because pos_ is below good_ here and never moves past the
    // end of the text.
    got = std::min({capacity, good_ - pos_, bytes_.size() - pos_});
    bytes_.copy(buffer, got, pos_);
    pos_ += got;
    return true;
  }

 private:
  std::string bytes_;
  std::size_t good_;
  // Where the next read starts. It grows by what was handed out and stops at good_.
  std::size_t pos_ = 0;
};

// Tells a read that fails from a file that merely ends: a failure gives read_failed and not
// key_missing, even where keys have not been seen yet. With 20 good bytes the reader gets
// "NETMAILPATH /var/spo" and not one complete line.
TEST(ReadConfigTest, ReadFailures) {
  ConsoleCapture out(false);
  Settings s;
  // Puts text behind the point of failure, so that the reads break off before the end of the
  // bytes.
  const std::string tail = "; more settings\n";
  auto read_failing_after = [&](std::size_t good) {
    // A new source for each call, since a source keeps its position and cannot be read again from
    // the start.
    FailingSource source(kValidConfig + tail, good);
    return read_config(s, out.console(), source);
  };
  // A failure before every key is seen is a failed read, even with no key missing...
  EXPECT_EQ(read_failing_after(20), config_result::read_failed);
  // ...and so is one after the five required keys, since the optional keys are sought to
  // the end of the file and one of them may stand in the part that cannot be read...
  EXPECT_EQ(read_failing_after(kValidConfig.size()), config_result::read_failed);
  // ...but one after the last of all keys is never reached.
  const std::string every_key = kValidConfig +
                                "MSGID no\nSEQFILE x\nTZUTC no\nCHARSET CP866\n"
                                "TEMPLATE_CHARSET CP866\nHIGHWATER no\nPACKETS\nOUTBOUND /ob\n"
                                "PACKETTO 2:5020/9\nPKTPASSWORD pw\nROUTEVIA 2:5020/9\n"
                                "BSYWAIT 5\n";
  // Each of the 17 keys stands here once, which ends the reading loop after the BSYWAIT line,
  // whose line end is still among the good bytes. PACKETS has no value: it counts as seen, yet
  // does not clash with OUTBOUND.
  FailingSource source(every_key + tail, every_key.size());
  EXPECT_EQ(read_config(s, out.console(), source), kStepOk);
  EXPECT_EQ(out.text() + out.errors(), "");  // the driver reports these
}

}  // namespace
}  // namespace pellmor
