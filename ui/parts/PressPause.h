// A button that takes no press for a while, whatever the desktop's double-click time, and only
// after a while without any press on it. While the pause lasts the button is insensitive, so that
// no press of the mouse, no key, no mnemonic and no assistive tool's action reaches it, and it
// looks so; its click handler asks refuses() to turn away a click that code makes all the same.
// What the operator aims at it meanwhile is not lost on the way: a press of the mouse on its
// spot, or of its mnemonic, begins the pause anew (a press held down on the spot keeps it from
// ending, and its release begins it anew), so that an impatient run of presses never outlasts
// the pause and the first press after it is always one made after a pause of its own. Once the
// pause is over the button takes presses again, also from a pointer that rested on it meanwhile.
#pragma once

#include "parts/Clock.h"

#include <gtk/gtk.h>

#include <memory>

class PressPause {
public:
  // Pauses `button` when asked to, by `clock`. `spot` is an event box without a window of its
  // own that holds the button alone: while the pause lasts it lies over the button and takes
  // the presses there. None is owned; the widgets may go first.
  PressPause(GtkButton* button, GtkEventBox* spot, Clock& clock);
  PressPause(const PressPause&) = delete;
  PressPause& operator=(const PressPause&) = delete;
  ~PressPause();

  // A pause of `length` microseconds begins now (one that runs begins anew); presses aimed at
  // the button during it begin it anew with the same length.
  void begin(gint64 length);
  // The pause, if one runs, is over now.
  void end();
  // Whether a pause runs: the button is to take no press.
  bool refuses() const { return timer != nullptr; }

private:
  static gboolean on_spot_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_spot_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gint on_key(GtkWidget* grabWidget, GdkEventKey* event, gpointer self);

  // The time is up: the pause ends, unless a press is still held on the spot.
  void time_up();
  // Whether `event`, which goes to `grabWidget`, presses the button's mnemonic in its window.
  bool presses_mnemonic(GtkWidget* grabWidget, const GdkEventKey& event) const;

  GtkWidget* button; // null once the button is gone
  GtkWidget* spot;   // null once the spot is gone
  Clock& clock;
  std::unique_ptr<Clock::Timer> timer;
  gint64 length = 0;
  bool held = false; // a press on the spot is held down
  guint snooper = 0; // while a pause runs, the watch of the keys
};
