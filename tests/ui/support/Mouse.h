// The mouse in the GUI tests: what the X server sends for a click on a button.
#pragma once

#include <gtk/gtk.h>

#include <vector>

// The pointer enters the shown `button`, mouse button 1 goes down (unless `press` is false)
// and, unless `release` is false, up again, all at `time` (the server's milliseconds; 0 for
// none), through the toolkit's own event handling. GTK makes "clicked" of the release.
inline void mouse_on(GtkWidget* button, bool press, bool release, guint32 time = 0) {
  GdkWindow* window = gtk_button_get_event_window(GTK_BUTTON(button));
  std::vector<GdkEventType> types;
  if (press)
    types = {GDK_ENTER_NOTIFY, GDK_BUTTON_PRESS};
  if (release)
    types.push_back(GDK_BUTTON_RELEASE);
  for (GdkEventType type : types) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_ENTER_NOTIFY) {
      event->crossing.window = GDK_WINDOW(g_object_ref(window));
      event->crossing.detail = GDK_NOTIFY_ANCESTOR;
      event->crossing.time = time;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.button = 1;
      event->button.time = time;
    }
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}
