// The main window is dragged by its content with the first button, once the pointer has gone
// further than the drag threshold with the button held; a click alone moves nothing. Without a
// window manager (as here) GDK moves the window itself once a move begins, and holds the pointer
// for it until the button goes up: the tests see a move begin by that hold. A click, also the
// quickest, takes nothing from the next press.
#include "app/MainWindow.h"

#include "GuiEnvironment.h"
#include "MainLoop.h"
#include "Pointer.h"

#include <vector>

namespace {

class MainWindowTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    window = make_main_window("Corvana Wipe", content);
    GtkWidget* column = gtk_vbox_new(FALSE, 0);
    GtkWidget* background = gtk_label_new("Background");
    gtk_widget_set_size_request(background, 300, 200);
    gtk_box_pack_start(GTK_BOX(column), background, FALSE, FALSE, 0);
    // A text in a view that scrolls, as the task area's status line is.
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroller),
                                          gtk_label_new("Status line"));
    gtk_widget_set_size_request(scroller, 300, 60);
    gtk_box_pack_start(GTK_BOX(column), scroller, FALSE, FALSE, 0);
    // A button below it, which counts its clicks.
    button = gtk_button_new_with_label("Cancel");
    g_signal_connect(button, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer count) { ++*static_cast<int*>(count); }),
                     &clicks);
    gtk_box_pack_start(GTK_BOX(column), button, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(content), column);
    gtk_widget_show_all(column);
    show_main_window(window);
    ASSERT_TRUE(run_loop(
        [&] {
          flush_events();
          return gdk_window_is_viewable(content->window);
        },
        5 * G_USEC_PER_SEC));
    g_object_get(gtk_widget_get_settings(content), "gtk-dnd-drag-threshold", &threshold, nullptr);
  }
  void TearDown() override {
    if (window == nullptr)
      return;
    end_any_move();
    gtk_widget_destroy(window);
  }

  // What X would send for a button press or release, or a move of the pointer to (x, y) of
  // the content with `state`, handled as GTK handles the events that come in.
  void send(GdkEventType type, int x, int y, guint button, guint state) {
    GdkEvent* event = gdk_event_new(type);
    gint originX = 0, originY = 0;
    gdk_window_get_origin(content->window, &originX, &originY);
    // The fields that a button event and a motion event share.
    const auto fill = [&](auto& fields) {
      fields.window = GDK_WINDOW(g_object_ref(content->window));
      fields.time = GDK_CURRENT_TIME;
      fields.x = x;
      fields.y = y;
      fields.x_root = originX + x;
      fields.y_root = originY + y;
      fields.state = state;
      fields.device = gdk_display_get_core_pointer(gdk_display_get_default());
    };
    if (type == GDK_MOTION_NOTIFY) {
      fill(event->motion);
    } else {
      fill(event->button);
      event->button.button = button;
    }
    gtk_main_do_event(event);
    gdk_event_free(event);
    flush_events();
  }

  // The window the pointer is held for; null when none holds it. A window that held it and is
  // gone holds it no more.
  static GdkWindow* holder() {
    GdkWindow* grab = nullptr;
    gboolean ownerEvents = FALSE;
    if (!gdk_pointer_grab_info_libgtk_only(gdk_display_get_default(), &grab, &ownerEvents))
      return nullptr;
    return gdk_window_is_destroyed(grab) ? nullptr : grab;
  }

  // A move of the window began: the pointer is held for it, not for the content.
  bool moving() const {
    GdkWindow* grab = holder();
    return grab != nullptr && grab != content->window;
  }

  // Ends a move that began: GDK follows the pointer for it until the pointer moves without the
  // button held. The pointer stays in the far corner of the screen, where it waits in every
  // test (GuiEnvironment.cpp).
  static void end_any_move() {
    GdkDisplay* display = gdk_display_get_default();
    GdkScreen* screen = nullptr;
    gint x = 0, y = 0;
    gdk_display_get_pointer(display, &screen, &x, &y, nullptr);
    gdk_display_warp_pointer(display, screen, x - 1, y);
    gdk_display_warp_pointer(display, screen, x, y);
    run_loop(
        [] {
          flush_events();
          return holder() == nullptr;
        },
        5 * G_USEC_PER_SEC);
    gdk_display_pointer_ungrab(display, GDK_CURRENT_TIME);
    flush_events();
  }

  // Waits while another test process on the display holds the pointer (a combo box's list, say):
  // the press could not take it then.
  void wait_for_a_free_pointer() const {
    ASSERT_TRUE(run_loop(
        [&] {
          const bool free =
              gdk_pointer_grab(content->window, FALSE, GDK_BUTTON_RELEASE_MASK, nullptr, nullptr,
                               GDK_CURRENT_TIME) == GDK_GRAB_SUCCESS;
          gdk_display_pointer_ungrab(gdk_display_get_default(), GDK_CURRENT_TIME);
          return free;
        },
        20 * G_USEC_PER_SEC));
  }

  GtkWidget* window = nullptr;
  GtkWidget* content = nullptr;
  GtkWidget* button = nullptr;
  int clicks = 0;
  int threshold = 0;
};

} // namespace

TEST_F(MainWindowTest, OnlyAPressThatMovesPastTheThresholdMovesTheWindow) {
  struct Step {
    GdkEventType type;
    int dx; // from where the press was, in pixels
    int dy;
    guint button;
    guint state;
  };
  const GdkEventType press = GDK_BUTTON_PRESS, doublePress = GDK_2BUTTON_PRESS,
                     move = GDK_MOTION_NOTIFY, release = GDK_BUTTON_RELEASE;
  const int t = threshold;
  const guint held = GDK_BUTTON1_MASK;
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool moves;
  } cases[] = {
      {"a click", {{press, 0, 0, 1, 0}, {release, 0, 0, 1, held}}, false},
      {"a click with the pointer trembling up to the threshold",
       {{press, 0, 0, 1, 0},
        {move, t, 0, 0, held},
        {move, 0, -t, 0, held},
        {move, -t, t, 0, held},
        {release, -t, t, 1, held}},
       false},
      {"a drag to the right", {{press, 0, 0, 1, 0}, {move, t + 1, 0, 0, held}}, true},
      {"a drag upwards, a few pixels at a time",
       {{press, 0, 0, 1, 0},
        {move, 0, -2, 0, held},
        {move, 1, -5, 0, held},
        {move, 1, -t - 1, 0, held}},
       true},
      {"a move past the threshold after the button went up unseen",
       {{press, 0, 0, 1, 0}, {move, t + 1, 0, 0, 0}, {move, 2 * t, 0, 0, held}},
       false},
      {"the third button", {{press, 0, 0, 3, 0}, {move, t + 1, 0, 0, GDK_BUTTON3_MASK}}, false},
      {"a double click, then the pointer away",
       {{press, 0, 0, 1, 0},
        {release, 0, 0, 1, held},
        {press, 0, 0, 1, 0},
        {doublePress, 0, 0, 1, 0},
        {release, 0, 0, 1, held},
        {move, 3 * t, 0, 0, 0}},
       false},
  };
  // In the middle of the content, with room around.
  const int x = 150, y = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wait_for_a_free_pointer();
    // The server knows the button held while the case lasts, as it knows a hand's (from where
    // the pointer waits, outside the window).
    const bool firstButton = c.steps.front().button == 1;
    if (firstButton)
      hold_first_button(true);
    for (const Step& step : c.steps)
      send(step.type, x + step.dx, y + step.dy, step.button, step.state);
    EXPECT_EQ(moving(), c.moves);
    if (!c.moves) {
      EXPECT_EQ(holder(), nullptr) << "the pointer is still held";
    }
    if (firstButton)
      hold_first_button(false);
    end_any_move();
  }
}

// A click on the background, also the quickest (a touchpad's tap, whose release comes with its
// press), holds nothing afterwards: the next press goes to the button it lands on, every time,
// and the window stays where it is.
TEST_F(MainWindowTest, NoClickOnTheBackgroundSwallowsTheNextPress) {
  gint originX = 0, originY = 0;
  gdk_window_get_origin(content->window, &originX, &originY);
  const GdkPoint onButton = middle_on_screen(button);
  constexpr int rounds = 10;
  for (const Click click : {Click::Quick, Click::Hand}) {
    SCOPED_TRACE(click == Click::Quick ? "quick clicks" : "a hand's clicks");
    int swallowed = 0;
    for (int i = 0; i < rounds; ++i) {
      click_at(originX + 150, originY + 230, click);
      const int before = clicks;
      click_at(onButton.x, onButton.y, Click::Hand);
      if (clicks == before)
        ++swallowed;
    }
    EXPECT_EQ(swallowed, 0) << swallowed << " of " << rounds
                            << " clicks on the background swallowed the press after them";
    EXPECT_EQ(holder(), nullptr) << "the pointer is still held";
    gint x = 0, y = 0;
    gdk_window_get_origin(content->window, &x, &y);
    EXPECT_EQ(x, originX);
    EXPECT_EQ(y, originY);
  }
  pointer_away();
}
