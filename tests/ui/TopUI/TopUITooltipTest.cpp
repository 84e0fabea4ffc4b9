// The drive icons' tooltips describe the drive the operator points at. A click on a drive's icon
// opens its task, and the window grows and moves under the pointer that rests where the click
// was: no drive's description shows then, neither of an icon that came to lie under the pointer
// nor of one that GTK still believes there. The tests move the display's real pointer, as a hand
// does.
#include "TopUIFixture.h"

#include "Pointer.h"
#include "gtk/WorkArea.h"

#include <string>
#include <vector>

namespace {

class TopUITooltipTest : public TopUIFixture {
protected:
  // The main window on a laptop's screen with a panel, where a task opened makes the window
  // higher and, for the task area's scroll bar, wider: the icons move sideways in it too.
  void make_on_a_laptop(const std::vector<Drive>& list) {
    gtk::set_work_area(GTK_WINDOW(window), GdkRectangle{0, 0, 1366, 738});
    make(list);
    settled_size();
  }

  void TearDown() override {
    // Skipped without a display, the test has no pointer to put away.
    if (window != nullptr)
      pointer_away();
    TopUIFixture::TearDown();
  }

  // The texts of the drive tooltips that show, of the icons and of the tasks' drive pictures.
  static std::vector<std::string> shown_tooltips() {
    // Longer than the tooltip's delay (100 ms in the tests' settings).
    let_time_pass(500);
    std::vector<std::string> shown;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      GtkWidget* window = GTK_WIDGET(item->data);
      if (std::string(gtk_widget_get_name(window)) == "DriveIconUI-tooltip" &&
          gtk_widget_get_visible(window))
        shown.push_back(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(window)))));
    }
    g_list_free(windows);
    return shown;
  }

  // The part of the icon that takes presses and has the tooltip.
  GtkWidget* box_of(int icon) { return top->icon(icon).focus_widget(); }

  // Whether the pointer lies on the icon now.
  bool pointer_on(int icon) {
    GtkWidget* box = box_of(icon);
    gint x = 0, y = 0;
    gtk_widget_get_pointer(box, &x, &y);
    return x >= 0 && y >= 0 && x < box->allocation.width && y < box->allocation.height;
  }

  // A click of the first button where the pointer is, as GTK gets it.
  void click(int icon) {
    GtkWidget* box = box_of(icon);
    gint x = 0, y = 0;
    gtk_widget_get_pointer(box, &x, &y);
    for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->button.window = GDK_WINDOW(g_object_ref(box->window));
      event->button.button = 1;
      event->button.x = x;
      event->button.y = y;
      const GdkPoint middle = middle_on_screen(box);
      event->button.x_root = middle.x;
      event->button.y_root = middle.y;
      event->button.device = gdk_display_get_core_pointer(gdk_display_get_default());
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
  }

  // The drive's description, as its tooltip begins.
  static std::string described(const Drive& drive) { return "ID: " + drive.id() + "\n"; }
};

bool begins(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

} // namespace

// The pointer moved onto an icon shows that drive's description, and nothing else.
TEST_F(TopUITooltipTest, APointerMovedOntoAnIconDescribesItsDrive) {
  const std::vector<Drive> list = table_drives(TopUI::icon_count);
  make_on_a_laptop(list);
  for (const int icon : {4, 13}) {
    SCOPED_TRACE(icon);
    const GdkPoint middle = middle_on_screen(box_of(icon));
    move_pointer_to(middle.x, middle.y);
    const std::vector<std::string> shown = shown_tooltips();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(begins(shown[0], described(list[icon]))) << shown[0];
    pointer_away();
    EXPECT_TRUE(shown_tooltips().empty());
  }
}

// A click on drive B's icon opens its task; the window grows and moves, and other icons pass
// under the pointer, which rests where the click was: no drive's description shows.
TEST_F(TopUITooltipTest, AClickThatOpensATaskShowsNoDrivesDescription) {
  const std::vector<Drive> list = table_drives(TopUI::icon_count);
  make_on_a_laptop(list);
  const GtkAllocation before = settled_size();
  const int b = 1;
  const GdkPoint middle = middle_on_screen(box_of(b));
  move_pointer_to(middle.x, middle.y);
  ASSERT_EQ(shown_tooltips().size(), 1u) << "the hand rests on B";
  click(b);
  ASSERT_NE(top->task_widget(list[b]), nullptr);
  const GtkAllocation after = settled_size();
  ASSERT_GT(after.height, before.height) << "the window grew";
  ASSERT_FALSE(pointer_on(b)) << "B moved away from under the pointer";
  const std::vector<std::string> shown = shown_tooltips();
  EXPECT_TRUE(shown.empty()) << shown.size() << " shown, the first:\n" << shown[0];

  // Once the hand moves again, the drive it moves on is described.
  for (int icon = 0; icon < TopUI::icon_count; ++icon)
    if (pointer_on(icon)) {
      const GdkPoint on = middle_on_screen(box_of(icon));
      move_pointer_to(on.x, on.y);
      const std::vector<std::string> described_now = shown_tooltips();
      ASSERT_EQ(described_now.size(), 1u);
      EXPECT_TRUE(begins(described_now[0], described(list[icon]))) << described_now[0];
    }
}

// An icon whose description shows moves away from under the resting pointer as a task opens
// (here by the keyboard): its description goes, and no other drive's shows.
TEST_F(TopUITooltipTest, ADescriptionGoesWhenItsIconMovesAway) {
  const std::vector<Drive> list = table_drives(TopUI::icon_count);
  make_on_a_laptop(list);
  const int c = 2;
  const GdkPoint middle = middle_on_screen(box_of(c));
  move_pointer_to(middle.x, middle.y);
  ASSERT_EQ(shown_tooltips().size(), 1u);
  press_icon(list[5]);
  settled_size();
  ASSERT_FALSE(pointer_on(c)) << "the icon moved away from under the pointer";
  const std::vector<std::string> shown = shown_tooltips();
  EXPECT_TRUE(shown.empty()) << shown.size() << " shown, the first:\n" << shown[0];
}
