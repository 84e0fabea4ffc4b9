// A clock that stands still until the test moves it on, calling the timers that come due as it
// goes: a test of a pause of a second takes no second.
#pragma once

#include "parts/Clock.h"

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <utility>

class FakeClock : public Clock {
public:
  gint64 now() const override { return time; }

  std::unique_ptr<Timer> after(gint64 delay, std::function<void()> callback) override {
    waiting.push_back({time + std::max<gint64>(0, delay), std::move(callback)});
    return std::make_unique<Waiting>(*this, std::prev(waiting.end()));
  }

  // Moves the time on by `delay` microseconds; each timer that comes due meanwhile is called,
  // in the order of its time, with the clock at that time.
  void advance(gint64 delay) {
    const gint64 until = time + delay;
    for (;;) {
      auto due = std::min_element(waiting.begin(), waiting.end(),
                                  [](const Entry& a, const Entry& b) { return a.at < b.at; });
      if (due == waiting.end() || due->at > until)
        break;
      time = due->at;
      std::function<void()> callback = std::move(due->callback);
      due->callback = nullptr; // called: its timer may still go later
      due->at = G_MAXINT64;
      callback();
    }
    time = until;
  }

private:
  struct Entry {
    gint64 at;
    std::function<void()> callback;
  };
  class Waiting : public Timer {
  public:
    Waiting(FakeClock& clock, std::list<Entry>::iterator entry) : clock(clock), entry(entry) {}
    ~Waiting() override { clock.waiting.erase(entry); }

  private:
    FakeClock& clock;
    std::list<Entry>::iterator entry;
  };

  gint64 time = 1000 * G_USEC_PER_SEC;
  std::list<Entry> waiting;
};
