// Result codes of pelm's three steps. 0 is success for every step; the driver turns each
// failure into its console line and exit status.
#pragma once

#include <cstdint>
#include <string>

namespace pellmor {

inline constexpr std::uint16_t kStepOk = 0;

// A step's result code and, for a failure, what caused it in words (the system's message,
// with the path where the error line does not name it); empty when there is nothing to add.
struct StepResult {
  std::uint16_t code = kStepOk;
  std::string cause;
};

namespace config_result {
inline constexpr std::uint16_t cannot_open = 1001;  // pelm.cfg could not be opened
inline constexpr std::uint16_t key_missing = 1002;  // the reader has named the key already
inline constexpr std::uint16_t read_failed = 1003;
}  // namespace config_result

namespace options_result {
inline constexpr std::uint16_t too_few_arguments = 1001;  // answered with the usage screen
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
}  // namespace generate_result

}  // namespace pellmor
