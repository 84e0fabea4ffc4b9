// A button that takes no press for a while, whatever the desktop's double-click time: while the
// pause lasts the button is insensitive, so that no press of the mouse, no key, no mnemonic and
// no assistive tool's action reaches it, and it looks so; its click handler asks refuses() to
// turn away a click that code makes all the same. Once the pause is over the button takes
// presses again, also from a pointer that rested on it meanwhile.
#pragma once

#include "parts/Clock.h"

#include <gtk/gtk.h>

#include <memory>

class PressPause {
public:
  // Pauses `button` when asked to, by `clock`; neither is owned. The button may go first.
  PressPause(GtkButton* button, Clock& clock);
  PressPause(const PressPause&) = delete;
  PressPause& operator=(const PressPause&) = delete;
  ~PressPause();

  // A pause of `length` microseconds begins now (one that runs begins anew).
  void begin(gint64 length);
  // The pause, if one runs, is over now.
  void end();
  // Whether a pause runs: the button is to take no press.
  bool refuses() const { return timer != nullptr; }

private:
  GtkWidget* button; // null once the button is gone
  Clock& clock;
  std::unique_ptr<Clock::Timer> timer;
};
