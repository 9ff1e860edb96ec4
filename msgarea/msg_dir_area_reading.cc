// Reading stored messages: opening, header getters, control lines, wrapped text
// lines and the search by recipient name.
#include "msgarea/msg_dir_area.h"

namespace pellmor {

// Placeholder bodies until the reader lands.
std::uint8_t MsgDirArea::get_char() { return 0; }
bool MsgDirArea::at_end_of_text() { return data_->end_of_text; }
Text MsgDirArea::get_line(std::uint16_t) { return Text(); }
bool MsgDirArea::line_was_wrapped() { return line_wrapped; }
Text MsgDirArea::get_from_name() { return Text(); }
Text MsgDirArea::get_to_name() { return Text(); }
Text MsgDirArea::get_subject() { return Text(); }
std::uint16_t MsgDirArea::get_cost() { return 0; }
Text MsgDirArea::get_date_text() { return data_->msg_date; }
Text MsgDirArea::get_time_text() { return data_->msg_time; }
std::int32_t MsgDirArea::get_reply_to() { return 0; }
std::int32_t MsgDirArea::get_next_reply() { return 0; }
NetAddress MsgDirArea::get_orig_address() { return data_->orig; }
NetAddress MsgDirArea::get_dest_address() { return data_->dest; }
bool MsgDirArea::is_local() { return false; }
bool MsgDirArea::is_crash() { return false; }
bool MsgDirArea::is_kill_sent() { return false; }
bool MsgDirArea::is_sent() { return false; }
bool MsgDirArea::is_file_attached() { return false; }
bool MsgDirArea::is_return_receipt_request() { return false; }
bool MsgDirArea::is_audit_request() { return false; }
bool MsgDirArea::is_return_receipt() { return false; }
bool MsgDirArea::is_file_request() { return false; }
bool MsgDirArea::is_received() { return false; }
bool MsgDirArea::is_private() { return false; }
void MsgDirArea::open_message() {}
void MsgDirArea::rewind_text() {}
void MsgDirArea::find_first_to(const Text&, const Text&) {}
void MsgDirArea::find_next_to() {}
bool MsgDirArea::find_found() { return false; }
std::int32_t MsgDirArea::get_text_pos() { return data_->text_pos; }
void MsgDirArea::set_text_pos(std::int32_t pos) { data_->text_pos = pos; }
void MsgDirArea::set_default_zone(std::uint16_t zone) { data_->default_zone = zone; }
void MsgDirArea::skip_line_mark() {}
void MsgDirArea::parse_intl(const Text&) {}
void MsgDirArea::parse_point_line(const Text&) {}
void MsgDirArea::parse_control_line(const Text&) {}
bool MsgDirArea::parse_header_date() { return false; }
std::uint16_t MsgDirArea::read_word_at(std::uint16_t) { return 0; }
std::uint8_t MsgDirArea::read_byte_at(std::uint16_t) { return 0; }
Text MsgDirArea::read_string_at(std::uint16_t, std::uint16_t) { return Text(); }

}  // namespace pellmor
