#include "Pointer.h"

// Last: X's headers define names (None, Status) that the program's own headers use.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

// The first button goes down or up; the server has seen it on return.
void first_button(bool down) {
  Display* x11 = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeButtonEvent(x11, 1, down ? True : False, CurrentTime);
  XSync(x11, False);
}

} // namespace

void click_where_the_pointer_is(Click click) {
  first_button(true);
  if (click == Click::Hand)
    let_time_pass(60);
  first_button(false);
  let_time_pass(60);
}

void hold_first_button(bool down) {
  first_button(down);
  flush_events();
}
