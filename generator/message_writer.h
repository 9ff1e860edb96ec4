// What the generation run and MessageExtras do to a message being written, whatever keeps
// it: the netmail directory or a packet. Each area is wrapped by an AreaWriter, which only
// passes the calls on.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "ftn/net_address.h"
#include "ftn/text.h"

namespace pellmor {

class PacketArea;

class MessageWriter {
 public:
  virtual ~MessageWriter() = default;

  virtual void begin_message() = 0;
  virtual void set_from_name(const Text& name) = 0;
  virtual void set_to_name(const Text& name) = 0;
  virtual void set_subject(const Text& subject) = 0;
  virtual void set_orig_address(const NetAddress& address) = 0;
  virtual void set_dest_address(const NetAddress& address) = 0;
  virtual void set_date_text(const Text& date) = 0;
  virtual void set_time_text(const Text& time) = 0;
  virtual void set_local(bool on) = 0;
  virtual void set_private(bool on) = 0;
  virtual void set_crash(bool on) = 0;
  virtual void set_kill_sent(bool on) = 0;
  virtual void set_hold(bool on) = 0;
  virtual void put_text(const Text& text) = 0;
  virtual void put_line(const Text& line) = 0;
  // 0, or the code of the failure.
  virtual std::uint16_t commit_message() = 0;
};

// Passes every call to `Area` (MsgDirArea or PacketArea), which must outlive it.
template <class Area>
class AreaWriter final : public MessageWriter {
 public:
  explicit AreaWriter(Area& area) : area_(area) {}

  void begin_message() override { area_.begin_message(); }
  void set_from_name(const Text& name) override { area_.set_from_name(name); }
  void set_to_name(const Text& name) override { area_.set_to_name(name); }
  void set_subject(const Text& subject) override { area_.set_subject(subject); }
  void set_orig_address(const NetAddress& address) override { area_.set_orig_address(address); }
  void set_dest_address(const NetAddress& address) override { area_.set_dest_address(address); }
  void set_date_text(const Text& date) override { area_.set_date_text(date); }
  void set_time_text(const Text& time) override { area_.set_time_text(time); }
  void set_local(bool on) override { area_.set_local(on); }
  void set_private(bool on) override { area_.set_private(on); }
  void set_crash(bool on) override { area_.set_crash(on); }
  void set_kill_sent(bool on) override { area_.set_kill_sent(on); }
  void set_hold(bool on) override { area_.set_hold(on); }
  void put_text(const Text& text) override { area_.put_text(area_text(text)); }
  void put_line(const Text& line) override { area_.put_line(area_text(line)); }
  std::uint16_t commit_message() override { return area_.commit_message(); }

  Area& area() { return area_; }

 private:
  // The packet area takes plain bytes, the directory area Text.
  static decltype(auto) area_text(const Text& text) {
    if constexpr (std::is_same_v<Area, PacketArea>) {
      return text.view();
    } else {
      return text;
    }
  }

  Area& area_;
};

}  // namespace pellmor
