// The mouse in the GUI tests: what the X server sends for a click on a button, or for a click
// on a spot of a window, wherever it lands.
#pragma once

#include <gtk/gtk.h>

#include <vector>

// The pointer enters `window` at (`x`, `y`), mouse button 1 goes down there (unless `press` is
// false) and, unless `release` is false, up again, all at `time` (the server's milliseconds; 0
// for none), through the toolkit's own event handling.
inline void send_button_1(GdkWindow* window, bool press, bool release, guint32 time, int x = 0,
                          int y = 0) {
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
      event->crossing.x = x;
      event->crossing.y = y;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.button = 1;
      event->button.time = time;
      event->button.x = x;
      event->button.y = y;
    }
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// The pointer enters the shown `button`, mouse button 1 goes down (unless `press` is false)
// and, unless `release` is false, up again, all at `time` (the server's milliseconds; 0 for
// none), through the toolkit's own event handling. GTK makes "clicked" of the release.
inline void mouse_on(GtkWidget* button, bool press, bool release, guint32 time = 0) {
  send_button_1(gtk_button_get_event_window(GTK_BUTTON(button)), press, release, time);
}

// The window that a press at (`x`, `y`) of `window` goes to, as GDK finds it among the windows
// it keeps: the innermost one shown there, of siblings the topmost (GDK lists them topmost
// first). `x` and `y` become the spot's place in that window.
inline GdkWindow* window_at(GdkWindow* window, int& x, int& y) {
  for (GList* child = gdk_window_peek_children(window); child != nullptr; child = child->next) {
    GdkWindow* inner = GDK_WINDOW(child->data);
    if (!gdk_window_is_visible(inner))
      continue;
    int left = 0, top = 0, width = 0, height = 0;
    gdk_window_get_position(inner, &left, &top);
    gdk_drawable_get_size(inner, &width, &height);
    if (x >= left && y >= top && x < left + width && y < top + height) {
      x -= left;
      y -= top;
      return window_at(inner, x, y);
    }
  }
  return window;
}

// Where the middle of the shown `widget` lies in its top-level window.
inline GdkPoint middle_in_window(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  gint x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, top, widget->allocation.width / 2,
                                   widget->allocation.height / 2, &x, &y);
  return {x, y};
}

// Mouse button 1 at `spot` of the shown top-level `window` at the server's `time`, sent where the
// X server and GDK send it, whatever lies there now: the pointer enters the window on top at the
// spot, the button goes down there (unless `press` is false) and, unless `release` is false, up
// again. Returns the widget that the window belongs to (null for none).
inline GtkWidget* mouse_at(GtkWidget* window, GdkPoint spot, bool press, bool release,
                           guint32 time) {
  int x = spot.x, y = spot.y;
  GdkWindow* target = window_at(gtk_widget_get_window(window), x, y);
  gpointer owner = nullptr;
  gdk_window_get_user_data(target, &owner);
  send_button_1(target, press, release, time, x, y);
  return static_cast<GtkWidget*>(owner);
}

// A click (press and release) of mouse button 1 at `spot` of `window`, as mouse_at sends it.
inline GtkWidget* click_at(GtkWidget* window, GdkPoint spot, guint32 time) {
  return mouse_at(window, spot, true, true, time);
}
