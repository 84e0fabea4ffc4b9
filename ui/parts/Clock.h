// The time that the desktop program's timed refusals go by, and their timers: in the program the
// main loop's own (a monotonic clock and GLib timeouts); a test moves one of its own by hand.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>

class Clock {
public:
  // A callback that waits for its time; it is not called once its timer is gone.
  class Timer {
  public:
    virtual ~Timer() = default;
  };

  virtual ~Clock() = default;
  // Now, in microseconds of a clock that never goes back.
  virtual gint64 now() const = 0;
  // Calls `callback` once, on the main loop, `delay` microseconds from now, unless the timer
  // returned goes first. The callback may end its own timer.
  virtual std::unique_ptr<Timer> after(gint64 delay, std::function<void()> callback) = 0;

  // The main loop's clock.
  static Clock& main_loop();
};
