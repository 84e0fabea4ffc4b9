// The display's real pointer in the GUI tests, moved as a hand moves it. Only for the tests of a
// program that runs alone (cvw_gui_tests ... ALONE): the pointer is the whole display's.
#pragma once

#include "GuiEnvironment.h"
#include "MainLoop.h"

#include <gtk/gtk.h>

// Lets `ms` milliseconds pass with the main loop running, and the events that came handled.
inline void let_time_pass(int ms) {
  const gint64 until = g_get_monotonic_time() + ms * G_GINT64_CONSTANT(1000);
  run_loop([&] { return g_get_monotonic_time() >= until; });
  flush_events();
}

// Moves the pointer to (x, y) of the screen as a hand brings it there: from a few pixels
// before the spot, a move at a time, each of which the X server reports.
inline void move_pointer_to(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  GdkScreen* screen = gdk_display_get_default_screen(display);
  for (const int before : {12, 8, 4, 0}) {
    gdk_display_warp_pointer(display, screen, x - before, y);
    let_time_pass(15);
  }
}

// Where the middle of `widget` lies on the screen.
inline GdkPoint middle_on_screen(GtkWidget* widget) {
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  if (!gtk_widget_get_has_window(widget)) {
    x += widget->allocation.x;
    y += widget->allocation.y;
  }
  return {x + widget->allocation.width / 2, y + widget->allocation.height / 2};
}

// The pointer back in the far corner of the screen, where it waits between tests.
inline void pointer_away() {
  GdkDisplay* display = gdk_display_get_default();
  GdkScreen* screen = gdk_display_get_default_screen(display);
  gdk_display_warp_pointer(display, screen, gdk_screen_get_width(screen) - 1,
                           gdk_screen_get_height(screen) - 1);
  let_time_pass(50);
}

// The first button down at the pointer and up again, through the X server as a mouse gives it:
// the server holds the pointer for the window pressed, and every window sees the button's state.
// A quick click sends the release with the press, as a touchpad's tap does, before the program
// has seen either; a hand's click lets the press be handled before the button goes up. Either
// way the events that came are handled on return.
enum class Click { Quick, Hand };
void click_where_the_pointer_is(Click click);

// The first button held down (true) or let go, where the pointer is, through the X server.
void hold_first_button(bool down);

// The pointer brought to (x, y) of the screen, then a click there.
inline void click_at(int x, int y, Click click) {
  move_pointer_to(x, y);
  click_where_the_pointer_is(click);
}
