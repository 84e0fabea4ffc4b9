/*
 * Backs Clock::main_loop with GLib: now reads the monotonic time in microseconds, and each timer
 * owns a one-shot timeout whose callback runs once, inside guarded, and then ends its source by
 * returning FALSE.
 */
#include "parts/Clock.h"

#include "GLibOwners.h"
#include "Guarded.h"

#include <utility>

namespace {

class MainLoopTimer : public Clock::Timer {
public:
  MainLoopTimer(gint64 delay, std::function<void()> callback) : callback(std::move(callback)) {
    // Rounded up: the callback never comes early.
    const gint64 ms = delay <= 0 ? 0 : (delay + 999) / 1000;
    source.reset(g_timeout_add(static_cast<guint>(ms), on_time, this));
  }

private:
  static gboolean on_time(gpointer self) {
    auto& timer = *static_cast<MainLoopTimer*>(self);
    timer.source.forget();
    // Out of the timer first: the callback may end it.
    std::function<void()> callback = std::move(timer.callback);
    guarded("Clock.cpp(27)", "Clock.cpp(28)", [&] { callback(); });
    return FALSE;
  }

  std::function<void()> callback;
  Source source;
};

class MainLoopClock : public Clock {
public:
  gint64 now() const override { return g_get_monotonic_time(); }
  std::unique_ptr<Timer> after(gint64 delay, std::function<void()> callback) override {
    return std::make_unique<MainLoopTimer>(delay, std::move(callback));
  }
};

} // namespace

Clock& Clock::main_loop() {
  static MainLoopClock clock;
  return clock;
}
