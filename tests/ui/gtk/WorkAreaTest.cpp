// A window fitted into work areas of several heights, as the main window is: a head of its own
// above a scroller whose content holds a part (its top, a shrinkable middle, and a row at its
// foot that ends the stretch it may hold in view) and a tail below it.
#include "gtk/WorkArea.h"

#include "GuiEnvironment.h"
#include "MainLoop.h"

#include <algorithm>
#include <string>

namespace {

// The heights of the window's pieces, with no spacing or frame between them.
constexpr int head_height = 100;
constexpr int part_top_height = 80;
constexpr int middle_height = 200;
constexpr int middle_least = 60;
constexpr int middle_held_least = 20;
constexpr int row_height = 30;
constexpr int tail_height = 120;
constexpr int content_height = part_top_height + middle_height + row_height + tail_height;
// The window with everything at its whole height, and with the middle at its least.
constexpr int whole_height = head_height + content_height;
constexpr int least_height = whole_height - (middle_height - middle_least);

GtkWidget* block(int height) {
  GtkWidget* widget = gtk_drawing_area_new();
  gtk_widget_set_size_request(widget, 300, height);
  return widget;
}

class WorkAreaTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (window == nullptr)
      return;
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* outer = gtk_vbox_new(FALSE, 0);
    head = block(head_height);
    gtk_box_pack_start(GTK_BOX(outer), head, FALSE, FALSE, 0);
    scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_box_pack_start(GTK_BOX(outer), scroller, TRUE, TRUE, 0);
    GtkWidget* content = gtk_vbox_new(FALSE, 0);
    part = gtk_vbox_new(FALSE, 0);
    partTop = block(part_top_height);
    middle = block(middle_height);
    row = block(row_height);
    gtk_box_pack_start(GTK_BOX(part), partTop, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(part), middle, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(part), row, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), part, TRUE, TRUE, 0);
    tail = block(tail_height);
    gtk_box_pack_start(GTK_BOX(content), tail, FALSE, FALSE, 0);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroller), content);
    GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller));
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(window), outer);
    gtk::fit_to_work_area(GTK_WINDOW(window), GTK_SCROLLED_WINDOW(scroller));
    gtk::let_shrink(middle, middle_least, middle_held_least);
    gtk_widget_show_all(window);
  }

  // The window fitted into a work area `height` high, once it has its size.
  void fit_into(int height) {
    gtk::set_work_area(GTK_WINDOW(window), GdkRectangle{0, 0, 1280, height});
    gtk_widget_queue_resize(window);
    settle();
  }
  void settle() { settled_size(window); }
  GtkAdjustment* scroll() {
    return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
  }
  bool scrolls() {
    return gtk_adjustment_get_upper(scroll()) > gtk_adjustment_get_page_size(scroll());
  }
  // The top and the foot of `widget` in the scroller's view (0 is the view's top).
  int top_in_view(GtkWidget* widget) {
    gint x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, scroller, 0, 0, &x, &y);
    return y;
  }
  int foot_in_view(GtkWidget* widget) { return top_in_view(widget) + widget->allocation.height; }
  int view_height() { return scroller->allocation.height; }
  // Whether the stretch from the part's top to the row's foot lies wholly in view.
  bool stretch_in_view() { return top_in_view(part) >= 0 && foot_in_view(row) <= view_height(); }
  void scroll_to_end() {
    gtk_adjustment_set_value(scroll(), gtk_adjustment_get_upper(scroll()) -
                                           gtk_adjustment_get_page_size(scroll()));
    settle();
  }

  GtkWidget* head = nullptr;
  GtkWidget* scroller = nullptr;
  GtkWidget* part = nullptr;
  GtkWidget* partTop = nullptr;
  GtkWidget* middle = nullptr;
  GtkWidget* row = nullptr;
  GtkWidget* tail = nullptr;
};

} // namespace

// From a high work area down to a low one: the window is as high as the work area lets it be;
// the middle gives up height first, down to its least, and only below that does the scroller
// scroll; scrolling, the middle reaches from the view's top to what follows it, no less than
// its least.
TEST_F(WorkAreaTest, TheMiddleGivesUpHeightBeforeAnythingScrolls) {
  const int view_of_low = 300 - head_height;
  const struct {
    int workArea;
    int window;
    int middle;
    bool scrolls;
  } cases[] = {
      {800, whole_height, middle_height, false},
      {whole_height, whole_height, middle_height, false},
      {whole_height - 50, whole_height - 50, middle_height - 50, false},
      {least_height, least_height, middle_least, false},
      {least_height - 1, least_height - 1,
       least_height - 1 - head_height - row_height - tail_height, true},
      {300, 300, std::max(middle_least, view_of_low - row_height - tail_height), true},
      {whole_height, whole_height, middle_height, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("a work area " + std::to_string(c.workArea) + " high");
    fit_into(c.workArea);
    EXPECT_EQ(window->allocation.height, c.window);
    EXPECT_EQ(middle->allocation.height, c.middle);
    EXPECT_EQ(scrolls(), c.scrolls);
  }
}

// Held in view, the stretch from the part's top to the row's foot is in view after every
// arming (a task holds it, and shows it once more), also when the view was scrolled away from
// it since, as far as the middle's least height in a held stretch lets it: lower than that, the
// view begins with the stretch. Let go, the middle takes its height as before.
TEST_F(WorkAreaTest, TheHeldStretchIsInViewAfterEveryArming) {
  const struct {
    int workArea;
    int middle; // while held
    bool whole; // the stretch wholly in view, else from its top
  } cases[] = {
      {300, 300 - head_height - part_top_height - row_height, true},
      {250, 250 - head_height - part_top_height - row_height, true},
      {200, middle_held_least, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("a work area " + std::to_string(c.workArea) + " high");
    fit_into(c.workArea);
    ASSERT_TRUE(scrolls());
    for (int arming = 1; arming <= 3; ++arming) {
      SCOPED_TRACE("arming " + std::to_string(arming));
      scroll_to_end();
      ASSERT_GT(foot_in_view(tail), 0);
      ASSERT_LT(top_in_view(part), 0) << "scrolled away from the stretch";
      gtk::keep_in_view(part, row);
      gtk::show_held_stretch(part);
      settle();
      EXPECT_EQ(middle->allocation.height, c.middle);
      EXPECT_EQ(top_in_view(part), 0);
      if (c.whole) {
        EXPECT_TRUE(stretch_in_view());
      }
    }
    gtk::let_go_of_view(part);
    settle();
    EXPECT_GE(middle->allocation.height, middle_least);
  }
}

// The window manager answers a resize a while after the window asked for it, and meanwhile the
// window's parts are placed at its old height: a stretch held in view then (a task armed as it
// opens) is shown once more when the window has its new height, wherever the view has gone
// meanwhile.
TEST_F(WorkAreaTest, ALateAnswerOfTheWindowManagerIsWaitedFor) {
  // Without its middle, nothing in the part changes its height after the answer.
  gtk_widget_hide(middle);
  fit_into(260);
  gtk_widget_hide(part);
  settle();
  const int small = window->allocation.height;
  ASSERT_LT(small, 260);
  gtk_widget_show(part);
  gtk::keep_in_view(part, row);
  // The window asks for its new height; the answer waits in the queue of events, unread.
  gtk_container_check_resize(GTK_CONTAINER(window));
  ASSERT_GT(GTK_WINDOW(window)->configure_request_count, 0);
  // Something inside changes meanwhile: the parts are placed at the window's old height.
  gtk_widget_queue_resize(row);
  gtk_container_check_resize(GTK_CONTAINER(window));
  ASSERT_EQ(window->allocation.height, small) << "placed at the old height";
  gtk_adjustment_set_value(scroll(), gtk_adjustment_get_upper(scroll()));
  settle();
  EXPECT_EQ(window->allocation.height, 260);
  EXPECT_EQ(top_in_view(part), 0);
  EXPECT_TRUE(stretch_in_view());
}

// A part with a lower form for a low screen takes it below the height it names and its own
// form again from there up, whenever the work area crosses that height, also while it was
// hidden, and the window follows its new height; each crossing tells the part once. Outside the
// scroller's content (the window's head) a part keeps its form.
TEST_F(WorkAreaTest, APartTakesItsLowerFormOnALowScreen) {
  constexpr int low_screen = 400;
  constexpr int lower_height = 40;
  std::string told; // "L" for each call for the lower form, "W" for the whole one
  gtk::lower_on_low_screen(partTop, low_screen, [&](bool low) {
    told += low ? "L" : "W";
    gtk_widget_set_size_request(partTop, 300, low ? lower_height : part_top_height);
  });
  bool headTold = false;
  gtk::lower_on_low_screen(head, 10000, [&](bool) { headTold = true; });
  const struct {
    int workArea;
    bool low;
    const char* told; // all that the part was told so far
    bool hiddenMeanwhile = false;
  } cases[] = {
      {800, false, "W"},
      {low_screen, false, "W"},
      {low_screen - 1, true, "WL"},
      {300, true, "WL"},
      {800, false, "WLW"},
      {300, true, "WLWL", true},
      {low_screen, false, "WLWLW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("a work area " + std::to_string(c.workArea) + " high");
    if (c.hiddenMeanwhile) {
      gtk_widget_hide(part);
      settle();
    }
    fit_into(c.workArea);
    if (c.hiddenMeanwhile) {
      gtk_widget_show(part);
      settle();
    }
    EXPECT_EQ(partTop->allocation.height, c.low ? lower_height : part_top_height);
    EXPECT_EQ(told, c.told);
    const int whole = whole_height - (c.low ? part_top_height - lower_height : 0);
    EXPECT_EQ(window->allocation.height, std::min(c.workArea, whole));
  }
  EXPECT_FALSE(headTold);
}
