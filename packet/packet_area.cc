/*
 * Builds one message at a time: begin_message clears everything, the setters fill the fields or
 * append control lines to the text, and commit_message joins the date and hands the result to the
 * sink. Control lines land in the text in the order of the calls, so addresses are set before the
 * text is put.
 */
#include "packet/packet_area.h"

#include "ftn/text_utils.h"
#include "msgarea/msg_header.h"

namespace pellmor {

void PacketArea::begin_message() {
  message_ = PackedMessage{};
  orig_ = dest_ = NetAddress{};
  orig_set_ = dest_set_ = false;
  // Zeros stand for a date not set: the cut in commit_message then leaves an empty date text, even
  // if a time was given.
  date_part_.assign(11, '\0');
  time_part_.clear();
}

void PacketArea::set_attribute(std::uint16_t bit, bool on) {
  message_.attributes = on ? (message_.attributes | bit) : (message_.attributes & ~bit);
}

void PacketArea::line_start() {
  if (!message_.text.empty() && message_.text.back() != '\r') message_.text += '\r';
}

void PacketArea::put_line(std::string_view line) {
  message_.text.append(line);
  message_.text += '\r';
}

void PacketArea::put_intl() {
  line_start();
  put_line((Text("\x01INTL ") + address_text_3d(dest_) + " " + address_text_3d(orig_)).view());
}

void PacketArea::set_orig_address(const NetAddress& address) {
  orig_ = address;
  orig_set_ = true;
  message_.orig_net = address.net;
  message_.orig_node = address.node;
  if (address.point != 0) {
    line_start();
    put_line((Text("\x01"
                   "FMPT ") +
              int_text(address.point))
                 .view());
  }
  // INTL names both addresses, so whichever is set second writes it, after its own point line.
  if (dest_set_) put_intl();
}

void PacketArea::set_dest_address(const NetAddress& address) {
  dest_ = address;
  dest_set_ = true;
  message_.dest_net = address.net;
  message_.dest_node = address.node;
  if (address.point != 0) {
    line_start();
    put_line((Text("\x01TOPT ") + int_text(address.point)).view());
  }
  if (orig_set_) put_intl();
}

void PacketArea::set_date_text(const Text& date) {
  const std::array<std::uint8_t, 11> bytes = date_field_start(date);
  date_part_.assign(bytes.begin(), bytes.end());
}

// "11:30" becomes "11:30:00"; with eleven bytes of date before it that makes the 19 characters of
// a packed date.
void PacketArea::set_time_text(const Text& time) { time_part_ = (time + ":00").first(8).str(); }

std::uint16_t PacketArea::commit_message() {
  // The date field as a stored message holds it: eleven bytes of date, then the time.
  std::string date = date_part_ + time_part_;
  message_.date_text = date.substr(0, date.find('\0'));
  // The sink's code is passed on as it is, and the message stays readable until the next
  // begin_message.
  return sink_(message_, dest_);
}

}  // namespace pellmor
