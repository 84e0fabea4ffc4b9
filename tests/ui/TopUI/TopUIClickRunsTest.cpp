// An impatient operator's run of clicks on START: the first arms the wipe, and none of the others
// confirms it, wherever they land as the task changes under the pointer; CONTINUE pressed after
// a pause wipes. The clicks go where the X server sends them (to the window on top at their
// spot); the time goes by the server's clock in the events and by the pause's clock, which the
// tests move on, so that a run of a second takes no second.
#include "TopUIFixture.h"

#include "Mouse.h"
#include "WipeUI/WipeUI.h"
#include "gtk/WorkArea.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class TopUIClickRunsTest : public TopUIFixture {
protected:
  // The window as it is fitted into a work area of `width` x `height`.
  void fit_into(int width, int height) {
    gtk::set_work_area(GTK_WINDOW(window), GdkRectangle{0, 0, width, height});
    gtk_widget_queue_resize(window);
    settled_size();
  }
  // The sector view's toggle of its range (the first of the task's two toggles) set to `shown`.
  void show_range(const Drive& drive, bool shown) {
    GtkWidget* range = task_button(drive, "toggle");
    if ((gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(range)) != FALSE) != shown)
      gtk_button_clicked(GTK_BUTTON(range));
    settled_size();
  }
};

// A run's clicks, in milliseconds after its first.
const std::vector<guint32> click_runs[] = {{0, 600, 1200}, {0, 400, 800, 1200}};

std::string told(const std::vector<guint32>& run) {
  std::string text;
  for (guint32 at : run)
    text += (text.empty() ? "" : "/") + std::to_string(at);
  return "clicks at " + text + " ms";
}

} // namespace

// Three clicks 600 ms apart, or four 400 ms apart, on START's spot only arm the wipe: in a task
// just opened and after a CANCEL (where the task is laid out as just opened, START where it was
// then), with the sector view's range shown and hidden (where START stands exactly where
// CONTINUE will be), on an office screen and on a laptop's. A click on CONTINUE after a second
// without clicks starts the wipe.
TEST_F(TopUIClickRunsTest, ARunOfClicksOnStartArmsTheWipeAndNeverConfirmsIt) {
  const std::vector<Drive> list = table_drives(1);
  const Drive& drive = list[0];
  make(list);
  const struct { int width, height; } screens[] = {{1280, 1024}, {1024, 2 * (768 - 30) - 768}};
  guint32 time = 1000;
  for (const auto& screen : screens) {
    fit_into(screen.width, screen.height);
    // Shown last, as the range is at first: every view panel of the test program shares it.
    for (const bool rangeShown : {false, true}) {
      for (const auto& run : click_runs) {
        GdkPoint opened = {-1, -1};
        for (const bool cancelled : {false, true}) {
          SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height) +
                       (rangeShown ? ", the range shown, " : ", the range hidden, ") +
                       (cancelled ? "after a CANCEL, " : "a task just opened, ") + told(run));
          top->end_tasks();
          press_icon(drive);
          settled_size();
          show_range(drive, rangeShown);
          GtkWidget* start = task_button(drive, "start");
          if (cancelled) {
            gtk_button_clicked(GTK_BUTTON(start));
            settled_size();
            gtk_button_clicked(GTK_BUTTON(task_button(drive, "stop")));
            settled_size();
          }
          const GdkPoint spot = middle_in_window(start);
          if (!cancelled)
            opened = spot;
          else
            EXPECT_EQ(spot.y, opened.y) << "START lies elsewhere than in a task just opened";
          FakeWipeModel& model = *wipeModels.of(drive);
          model.clear_calls();
          time += 10000;
          guint32 passed = 0;
          for (const guint32 at : run) {
            clock.advance(gint64{at - passed} * 1000);
            passed = at;
            click_at(window, spot, time + at);
            settled_size();
          }
          const std::vector<std::string>& calls = model.calls();
          EXPECT_EQ(model.state(), WipeModel::State::Waiting);
          EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 0)
              << "the run started the wipe";
          ASSERT_FALSE(calls.empty());
          EXPECT_EQ(calls[0].rfind("arm ", 0), 0u) << calls[0];

          // CONTINUE, clicked where it is after a second without clicks, starts the wipe.
          clock.advance(WipeUI::continue_pause);
          click_at(window, middle_in_window(start), time + run.back() + 1500);
          EXPECT_EQ(model.calls().back(), "start");
        }
      }
    }
  }
}
