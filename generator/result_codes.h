// Result codes of pelm's three steps. 0 is success for every step; the driver turns each
// failure into its console line and exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace pellmor {

inline constexpr std::uint16_t kStepOk = 0;

// A step's result code and, for a failure, what caused it in words (the system's message,
// with the path where the error line does not name it); empty when there is nothing to add.
struct StepResult {
  // A generation run that failed after it had stored messages: where it stopped, for the
  // line that closes its report.
  struct StopPoint {
    std::size_t written = 0;     // messages this run stored
    std::size_t recipients = 0;  // recipients this run was to write to
    std::size_t next_line = 0;   // the list line of the first recipient not written to
  };

  StepResult() = default;
  StepResult(std::uint16_t result, std::string why = {},
             std::optional<StopPoint> stop = std::nullopt)
      : code(result), cause(std::move(why)), stopped(stop) {}

  std::uint16_t code = kStepOk;
  std::string cause;
  std::optional<StopPoint> stopped;
};

namespace config_result {
inline constexpr std::uint16_t cannot_open = 1001;  // pelm.cfg could not be opened
inline constexpr std::uint16_t key_missing = 1002;  // the reader has named the key already
inline constexpr std::uint16_t read_failed = 1003;
inline constexpr std::uint16_t value_refused = 1004;  // the reader has named the key already
}  // namespace config_result

namespace options_result {
inline constexpr std::uint16_t too_few_arguments = 1001;  // answered with the usage screen
inline constexpr std::uint16_t bad_from_address = 1002;   // -FA names no address
}  // namespace options_result

namespace generate_result {
inline constexpr std::uint16_t cannot_open_addr_file = 1001;
inline constexpr std::uint16_t cannot_read_addr_file = 1002;
inline constexpr std::uint16_t cannot_open_area = 1003;
inline constexpr std::uint16_t cannot_commit_message = 1004;
inline constexpr std::uint16_t cannot_open_mail_file = 1005;
inline constexpr std::uint16_t cannot_read_mail_file = 1006;
// The list or the template holds lines no message can be made of, or the list names
// nobody; the run has written the lines that say so, before any message.
inline constexpr std::uint16_t input_refused = 1007;
// CHARSET or TEMPLATE_CHARSET names no charset that can be used; the run has said so.
inline constexpr std::uint16_t settings_refused = 1008;
// The MSGID sequence file cannot be used; the run has said so.
inline constexpr std::uint16_t msgid_failed = 1009;
// The netmail directory has fewer free message numbers than the list has recipients; the
// run has said so, before any message.
inline constexpr std::uint16_t too_few_numbers = 1010;
// --from-line names a line after the last recipient; the run has said so.
inline constexpr std::uint16_t nothing_from_line = 1011;
// A packet could not be written: its messages are in no packet.
inline constexpr std::uint16_t cannot_write_packet = 1012;
// Destinations were busy or their packets damaged; the lines name them already.
inline constexpr std::uint16_t destinations_skipped = 1013;
// The --rest file could not be written.
inline constexpr std::uint16_t cannot_write_rest = 1014;
}  // namespace generate_result

}  // namespace pellmor
