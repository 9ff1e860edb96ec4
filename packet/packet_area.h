// Netmail written into packets rather than stored as *.msg files: the writing half of a
// message area, building each message as a packet carries it. Its operations take what the
// directory area's take and produce the same sender, recipient, subject, date text, control
// lines and text, so that a tosser importing the packet stores the message the directory
// area would have stored; only the zone routing line is written whatever the zones, since a
// packed message has no other place for its zones. Each committed message goes to the sink
// with the 4D address it is for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ftn/net_address.h"
#include "ftn/text.h"
#include "packet/packed_message.h"

namespace pellmor {

class PacketArea {
 public:
  // Takes a committed message and the address it is for: 0, or the code of a failed write.
  using Sink = std::function<std::uint16_t(const PackedMessage&, const NetAddress& to)>;

  explicit PacketArea(Sink sink) : sink_(std::move(sink)) {}

  void begin_message();
  void set_from_name(const Text& name) { message_.from_name = name.first(35).str(); }
  void set_to_name(const Text& name) { message_.to_name = name.first(35).str(); }
  void set_subject(const Text& subject) { message_.subject = subject.first(71).str(); }
  // The routing lines as the directory area writes them: FMPT for a sender that is a point,
  // TOPT for a recipient that is one, then INTL.
  void set_orig_address(const NetAddress& address);
  void set_dest_address(const NetAddress& address);
  // MM-DD-YY and HH:MM, as the directory area takes them.
  void set_date_text(const Text& date);
  void set_time_text(const Text& time);
  void set_local(bool on) { set_attribute(0x0100, on); }
  void set_private(bool on) { set_attribute(0x0001, on); }
  void set_crash(bool on) { set_attribute(0x0002, on); }
  void set_kill_sent(bool on) { set_attribute(0x0080, on); }
  void set_hold(bool on) { set_attribute(0x0200, on); }
  void put_text(std::string_view text) { message_.text.append(text); }
  void put_line(std::string_view line);
  // Hands the message to the sink.
  std::uint16_t commit_message();

  // The message being built (for checks and dry runs).
  const PackedMessage& message() const { return message_; }
  const NetAddress& dest() const { return dest_; }

 private:
  void set_attribute(std::uint16_t bit, bool on);
  // A control line always starts a line.
  void line_start();
  void put_intl();

  Sink sink_;
  PackedMessage message_;
  NetAddress orig_, dest_;
  bool orig_set_ = false, dest_set_ = false;
  std::string date_part_ = std::string(11, '\0');
  std::string time_part_;
};

}  // namespace pellmor
