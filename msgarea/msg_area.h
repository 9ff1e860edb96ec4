// A message area: a store of FTN messages that a program opens, fills with new
// messages and reads back, behind one interface of 99 operations.
//
// The operations are declared in their fixed slot order. Operations call one another
// through the object, so an implementation that redefines one changes the behaviour of
// those built on it. Nine operations have bodies here; every implementation defines the
// rest.
#pragma once

#include <cstdint>

#include "ftn/net_address.h"
#include "ftn/text.h"

namespace pellmor {

// An area is stateful: it has a chosen message and a reading position in that message's text, and
// most calls act on these. Readers set the path, open the area, choose a message by number or by a
// seek, and call open_message before they take its text. Outcomes such as end of text, a wrapped
// line or a successful seek are not returned by the call itself but asked for afterwards, and they
// describe the latest such call.
class MsgArea {
 public:
  // Spelled out because declaring a copy constructor, even a deleted one, removes the implicit
  // default constructor that implementations rely on.
  MsgArea() = default;
  // With the base not copyable, implementations are not copyable by default either. Assignment
  // through two MsgArea references would otherwise carry over just the two flags at the end of the
  // class.
  MsgArea(const MsgArea&) = delete;
  MsgArea& operator=(const MsgArea&) = delete;
  // Slot 0: taking the area down. Implementations discard an uncommitted message here.
  virtual ~MsgArea() = default;

  virtual void set_area_path(const Text& path) = 0;                         // 1
  // Callers take 0 as success and compare the result with it before they go on.
  virtual std::uint16_t open_area() = 0;                                    // 2
  virtual std::uint16_t close_area() = 0;                                   // 3
  virtual std::uint16_t create_area_dir(std::int32_t unused) = 0;           // 4
  virtual bool area_exists() = 0;                                           // 5
  virtual bool reserved_check_1() { return false; }                         // 6
  virtual bool reserved_check_2() { return false; }                         // 7
  virtual void set_dest_address(const NetAddress& address) = 0;             // 8
  virtual void set_orig_address(const NetAddress& address) = 0;             // 9
  virtual void set_from_name(const Text& name) = 0;                         // 10
  virtual void set_to_name(const Text& name) = 0;                           // 11
  virtual void set_subject(const Text& subject) = 0;                        // 12
  virtual void set_cost(std::uint16_t cost) = 0;                            // 13
  virtual void set_reply_to(std::int32_t number) = 0;                       // 14
  virtual void set_next_reply(std::int32_t number) = 0;                     // 15
  virtual void set_date_text(const Text& date) = 0;                         // 16
  virtual void set_time_text(const Text& time) = 0;                         // 17
  virtual void set_local(bool on) = 0;                                      // 18
  virtual void set_received(bool on) = 0;                                   // 19
  virtual void set_private(bool on) = 0;                                    // 20
  virtual void set_crash(bool on) = 0;                                      // 21
  virtual void set_kill_sent(bool on) = 0;                                  // 22
  virtual void set_sent(bool on) = 0;                                       // 23
  virtual void set_file_attached(bool on) = 0;                              // 24
  virtual void set_return_receipt_request(bool on) = 0;                     // 25
  virtual void set_audit_request(bool on) = 0;                              // 26
  virtual void set_is_return_receipt(bool on) = 0;                          // 27
  virtual void set_file_request(bool on) = 0;                               // 28
  virtual void put_text(const Text& text) = 0;                              // 29
  virtual void put_char(std::uint8_t byte) = 0;                             // 30
  virtual void put_line(const Text& line) = 0;                              // 31
  // Goes through the virtual put_line, so the two stay the same until an implementation redefines
  // this one.
  virtual void append_line(const Text& line) { put_line(line); }            // 32
  // What the setters and put calls have built lasts only once it is committed: a message still
  // uncommitted when the area is destroyed is discarded.
  virtual std::uint16_t commit_message() = 0;                               // 33
  // The byte returned by the call that meets the end is not part of the text. Read first, then ask
  // at_end_of_text and drop the byte if it is true, as stored_text does.
  virtual std::uint8_t get_char() = 0;                                      // 34
  // Turns true on the read that finds nothing more, not on the one that gives the last line. For
  // "abcde" without a carriage return, get_line(79) returns the text with this still false, and
  // the next call makes it true.
  virtual bool at_end_of_text() = 0;                                        // 35
  // The width counts bytes, unlike in wrap_by_characters. An empty result may be an empty line, so
  // it does not signal the end. Implementations must set control_line on each call, because
  // get_text_line relies on it to skip control lines.
  virtual Text get_line(std::uint16_t width) = 0;                           // 36
  // Repeats get_line with the same width until a piece belongs to no control line. When control
  // lines close the text, the value returned is not a line to show, so check at_end_of_text before
  // using it.
  virtual Text get_text_line(std::uint16_t width);                          // 37
  // Ask before the next read: message_chrs keeps this answer to know whether the following piece
  // starts a line.
  virtual bool line_was_wrapped() = 0;                                      // 38
  virtual Text get_from_name() = 0;                                         // 39
  virtual Text get_to_name() = 0;                                           // 40
  virtual Text get_subject() = 0;                                           // 41
  virtual std::uint16_t get_cost() = 0;                                     // 42
  virtual Text get_date_text() = 0;                                         // 43
  virtual Text get_time_text() = 0;                                         // 44
  virtual std::int32_t get_reply_to() = 0;                                  // 45
  virtual std::int32_t get_next_reply() = 0;                                // 46
  // Unless an implementation redefines this pair, a value given to set_spare_value is dropped and
  // 0 is read back.
  virtual std::int32_t get_spare_value() { return 0; }                      // 47
  virtual void set_spare_value(std::int32_t) {}                             // 48
  virtual std::int32_t get_msg_number() = 0;                                // 49
  virtual NetAddress get_orig_address() = 0;                                // 50
  virtual NetAddress get_dest_address() = 0;                                // 51
  virtual bool is_local() = 0;                                              // 52
  virtual bool is_crash() = 0;                                              // 53
  virtual bool is_kill_sent() = 0;                                          // 54
  virtual bool is_sent() = 0;                                               // 55
  virtual bool is_file_attached() = 0;                                      // 56
  virtual bool is_return_receipt_request() = 0;                             // 57
  virtual bool is_audit_request() = 0;                                      // 58
  virtual bool is_return_receipt() = 0;                                     // 59
  virtual bool is_file_request() = 0;                                       // 60
  virtual bool is_received() = 0;                                           // 61
  virtual bool is_private() = 0;                                            // 62
  virtual bool is_deleted() = 0;                                            // 63
  virtual bool reserved_check_3() = 0;                                      // 64
  virtual std::int32_t current_number() = 0;                                // 65
  virtual void set_msg_number(std::int32_t number) = 0;                     // 66
  // Callers choose the message first, with set_msg_number or a successful seek; the toss test
  // opens each message anew in its seek loop.
  virtual void open_message() = 0;                                          // 67
  // stored_text and message_chrs call this before and after their own reading, which is why they
  // can run at any point but always leave the text at its start.
  virtual void rewind_text() = 0;                                           // 68
  virtual void begin_message() = 0;                                         // 69
  virtual void seek_number(std::int32_t number) = 0;                        // 70
  virtual void seek_next() = 0;                                             // 71
  // last_number calls this right after a seek_number that found nothing, so an implementation must
  // be able to step back from a number that has no message.
  virtual void seek_prev() = 0;                                             // 72
  // Tells how the latest seek ended. last_number asks it before get_msg_number, whose value it
  // uses only after a successful seek.
  virtual bool seek_found() = 0;                                            // 73
  virtual void find_first_to(const Text& name1, const Text& name2) = 0;     // 74
  virtual void find_next_to() = 0;                                          // 75
  virtual bool find_found() = 0;                                            // 76
  // last_number does not assume that a message with this number can be found: it seeks the number
  // and steps back on a miss.
  virtual std::int32_t highest_number() = 0;                                // 77
  virtual void set_mail_kind(std::uint8_t kind) = 0;                        // 78
  virtual std::uint16_t reserved_code() = 0;                                // 79
  virtual void reserved_action() = 0;                                       // 80
  virtual void delete_message() = 0;                                        // 81
  virtual void reserved_setting(std::uint16_t) {}                           // 82
  virtual std::int32_t count_messages() = 0;                                // 83
  virtual std::int32_t get_last_read(std::int32_t index) = 0;               // 84
  virtual void set_last_read(std::int32_t index, std::int32_t value) = 0;   // 85
  // Answers with get_msg_number, not with current_number, so redefining the latter leaves this one
  // unchanged.
  virtual std::int32_t current_number_2() { return get_msg_number(); }      // 86
  virtual std::int32_t get_text_pos() = 0;                                  // 87
  virtual void set_text_pos(std::int32_t pos) = 0;                          // 88
  // Finds the last message by seeking, so it moves the seek position and changes what seek_found
  // reports. If highest_number gives 7, no message 7 is found and seek_prev lands on 5, the result
  // is 5; if that finds nothing either, it is 0.
  virtual std::int32_t last_number();                                       // 89
  // Supplies the zone where a message gives none. The toss test sets 9, which none of its
  // addresses has, so a zone not taken from an INTL line would show up as a wrong address.
  virtual void set_default_zone(std::uint16_t zone) = 0;                    // 90
  virtual void skip_line_mark() = 0;                                        // 91
  virtual void parse_intl(const Text& line) = 0;                            // 92
  virtual void parse_point_line(const Text& line) = 0;                      // 93
  virtual void parse_control_line(const Text& line) = 0;                    // 94
  virtual bool parse_header_date() = 0;                                     // 95
  virtual std::uint16_t read_word_at(std::uint16_t pos) = 0;                // 96
  virtual std::uint8_t read_byte_at(std::uint16_t pos) = 0;                 // 97
  virtual Text read_string_at(std::uint16_t pos, std::uint16_t limit) = 0;  // 98

 protected:
  // True when the last line from get_line was cut at the width or ended at the end of
  // the text rather than at a carriage return.
  bool line_wrapped = false;
  // True when the last line from get_line is a control line (it begins with byte 1) or a
  // later piece of one that was cut at the width, so that its pieces are skipped together.
  bool control_line = false;
};

}  // namespace pellmor
