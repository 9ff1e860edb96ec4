// The one way Pellmor reads the current local date and time, so that tests can
// set the clock and check generated files byte for byte.
#pragma once

#include <ctime>

namespace pellmor {

struct LocalTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() const = 0;
};

// The system's local time.
class SystemClock final : public Clock {
 public:
  LocalTime now() const override;
};

// The local time of `seconds` since the epoch, as SystemClock shows it then.
LocalTime local_time_at(std::time_t seconds);

// A clock that always shows the time it was given.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalTime time) : time_(time) {}
  LocalTime now() const override { return time_; }
  void set(LocalTime time) { time_ = time; }

 private:
  LocalTime time_;
};

}  // namespace pellmor
