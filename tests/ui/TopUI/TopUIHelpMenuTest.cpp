// The help menu when another program holds the pointer: the menu cannot show then, and the
// window must still answer its keys, so that the operator's next press opens it. The test grabs
// the display's pointer from a second connection, as another program would.
#include "TopUIFixture.h"

#include "Keyboard.h"

#include <gdk/gdkkeysyms.h>

namespace {

// The display's pointer held by another client of the X server for as long as the object lives.
class PointerHeldElsewhere {
public:
  PointerHeldElsewhere()
      : display(gdk_display_open(gdk_display_get_name(gdk_display_get_default()))) {
    if (display == nullptr)
      return;
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.width = 10;
    attributes.height = 10;
    attributes.override_redirect = TRUE;
    window = gdk_window_new(gdk_screen_get_root_window(gdk_display_get_default_screen(display)),
                            &attributes, GDK_WA_NOREDIR);
    gdk_window_show(window);
    gdk_display_sync(display);
    held = gdk_pointer_grab(window, FALSE, GdkEventMask(0), nullptr, nullptr, GDK_CURRENT_TIME) ==
           GDK_GRAB_SUCCESS;
    gdk_display_sync(display);
  }
  ~PointerHeldElsewhere() { let_go(); }
  PointerHeldElsewhere(const PointerHeldElsewhere&) = delete;
  PointerHeldElsewhere& operator=(const PointerHeldElsewhere&) = delete;

  bool holds() const { return held; }

  void let_go() {
    if (display == nullptr)
      return;
    // The connection stays open: GDK 2 goes on polling a display it has closed.
    gdk_display_pointer_ungrab(display, GDK_CURRENT_TIME);
    gdk_window_destroy(window);
    gdk_display_sync(display);
    display = nullptr;
    held = false;
  }

private:
  GdkDisplay* display;
  GdkWindow* window = nullptr;
  bool held = false;
};

class TopUIHelpMenuTest : public TopUIFixture {};

} // namespace

TEST_F(TopUIHelpMenuTest, AHelpMenuThatCouldNotShowLeavesTheWindowItsKeys) {
  TopUI& ui = make(table_drives(1));
  settled_size();
  give_keyboard_to(window);
  GtkWidget* help = widget_by_id(ui.widget(), "help");
  gtk_widget_grab_focus(help);
  GtkWidget* menu = GTK_WIDGET(ui.help_menu());

  PointerHeldElsewhere other;
  ASSERT_TRUE(other.holds()) << "the second connection could not grab the pointer";
  press_key(window, GDK_space);
  EXPECT_FALSE(gtk_widget_get_visible(menu)) << "the menu showed without the pointer";
  other.let_go();

  press_key(window, GDK_space);
  EXPECT_TRUE(run_loop([&] { return gtk_widget_get_mapped(menu); }, 5 * G_USEC_PER_SEC))
      << "the second press did not open the menu";
  gtk_menu_popdown(ui.help_menu());
}
