// A tooltip shows where the operator moved the pointer onto its widget, never where the layout
// or a moving window brought the widget under a pointer at rest; and it goes when its widget
// moves away from under the pointer. The tests move the display's real pointer, as a hand does:
// GTK asks the X server where it is.
#include "gtk/Tooltip.h"

#include "GuiEnvironment.h"
#include "Pointer.h"

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int box_size = 100;

// A window at a known place holding, from the left, a stretch of room that a test widens or
// narrows and the widget with its tooltip window.
class TooltipTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (window == nullptr)
      return;
    GtkWidget* row = gtk_hbox_new(FALSE, 0);
    room = gtk_drawing_area_new();
    gtk_box_pack_start(GTK_BOX(row), room, FALSE, FALSE, 0);
    widget = gtk_event_box_new();
    gtk_widget_set_size_request(widget, box_size, box_size);
    gtk_box_pack_start(GTK_BOX(row), widget, FALSE, FALSE, 0);
    // Room on the right, so that the window's size stays when the widget moves.
    GtkWidget* rest = gtk_drawing_area_new();
    gtk_widget_set_size_request(rest, 3 * box_size, box_size);
    gtk_box_pack_start(GTK_BOX(row), rest, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), row);

    tip = gtk_window_new(GTK_WINDOW_POPUP);
    GtkWidget* text = gtk_label_new("The widget's tooltip");
    gtk_widget_show(text);
    gtk_container_add(GTK_CONTAINER(tip), text);
    gtk_widget_set_tooltip_window(widget, GTK_WINDOW(tip));
    // The widget's own answer that it has a tooltip, as a drive icon gives it.
    gtk_widget_set_tooltip_markup(widget, "The widget's tooltip");
    gtk::tooltip_after_pointer_moves(widget);

    gtk_window_move(GTK_WINDOW(window), origin_x, origin_y);
    gtk_widget_show_all(window);
    ASSERT_TRUE(run_loop(
        [&] {
          flush_events();
          return gdk_window_is_viewable(widget->window);
        },
        5 * G_USEC_PER_SEC));
  }
  void TearDown() override {
    // Skipped without a display, the test has no pointer to put away.
    if (window != nullptr)
      pointer_away();
    if (tip != nullptr)
      gtk_widget_destroy(tip);
    WindowTest::TearDown();
  }

  // The room left of the widget, in pixels.
  void room_of(int width) {
    gtk_widget_set_size_request(room, width, box_size);
    let_time_pass(200);
  }
  // The window's left edge on the screen.
  void window_at(int x) {
    gtk_window_move(GTK_WINDOW(window), x, origin_y);
    let_time_pass(200);
  }
  // The point of the screen at `x` pixels from the window's left edge, at the widget's height.
  void pointer_to(int x) { move_pointer_to(origin_x + x, origin_y + box_size / 2); }
  bool tooltip_shows() {
    // Longer than the tooltip's delay (100 ms in the tests' settings).
    let_time_pass(400);
    return gtk_widget_get_visible(tip);
  }

  const int origin_x = 200, origin_y = 200;
  GtkWidget* room = nullptr;
  GtkWidget* widget = nullptr;
  GtkWidget* tip = nullptr;
};

} // namespace

TEST_F(TooltipTest, OnlyAPointerMovedOntoTheWidgetShowsItsTooltip) {
  const int at = box_size + box_size / 2; // where the widget lies with `box_size` of room
  const struct {
    const char* name;
    std::function<void()> steps;
    bool shows;
  } cases[] = {
      {"the pointer moves onto the widget",
       [&] {
         room_of(box_size);
         pointer_to(at);
       },
       true},
      {"the layout moves the widget under the resting pointer",
       [&] {
         room_of(2 * box_size);
         pointer_to(at);
         room_of(box_size);
       },
       false},
      {"its window moves the widget under the resting pointer",
       [&] {
         room_of(box_size);
         pointer_to(box_size / 2);
         window_at(origin_x - box_size);
       },
       false},
      {"the pointer moves onto the widget, then the layout moves the widget away",
       [&] {
         room_of(box_size);
         pointer_to(at);
         ASSERT_TRUE(tooltip_shows());
         room_of(2 * box_size);
       },
       false},
      {"the pointer moves onto the widget, then its window moves the widget away",
       [&] {
         room_of(box_size);
         pointer_to(at);
         ASSERT_TRUE(tooltip_shows());
         window_at(origin_x + box_size);
       },
       false},
      {"the pointer moves onto the widget, then the layout moves the widget, still under it",
       [&] {
         room_of(box_size);
         pointer_to(at);
         ASSERT_TRUE(tooltip_shows());
         room_of(box_size - 20);
       },
       true},
      {"the widget came under the resting pointer, then the pointer moves on it",
       [&] {
         room_of(2 * box_size);
         pointer_to(at);
         room_of(box_size);
         ASSERT_FALSE(tooltip_shows());
         pointer_to(at + 10);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pointer_away();
    window_at(origin_x);
    c.steps();
    EXPECT_EQ(tooltip_shows(), c.shows);
  }
}
