// An impatient operator's run of clicks on START made with the display's real pointer and
// button, as a mouse makes them (xdotool), which the X server and GDK deliver to whatever lies
// under the resting pointer as the task changes there: the first click arms the wipe, and none of
// the others confirms it; CONTINUE clicked after a pause wipes. The pause's clock moves on with
// the clicks. The tests move the display's pointer: they run alone.
#include "Pointer.h"
#include "TopUIFixture.h"
#include "WipeUI/WipeUI.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class TopUIClickRunsPointerTest : public TopUIFixture {
protected:
  void SetUp() override {
    TopUIFixture::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "xdotool is not installed (./dev deps installs it)";
  }
  void TearDown() override {
    if (window != nullptr)
      pointer_away();
    TopUIFixture::TearDown();
  }
};

// Mouse button 1 pressed and released where the pointer is, by the X server as a mouse does it.
void click_where_the_pointer_is() { ASSERT_EQ(std::system("xdotool click 1"), 0); }

} // namespace

// With the sector view's range hidden, START stands exactly where CONTINUE will: three clicks
// 600 ms apart on START in a task just opened, and four 400 ms apart after a CANCEL, the pointer
// resting there, only arm the wipe; CONTINUE clicked after a second without clicks starts it.
TEST_F(TopUIClickRunsPointerTest, ARunOfClicksOnStartOnlyArmsTheWipe) {
  const std::vector<Drive> list = table_drives(1);
  const Drive& drive = list[0];
  make(list);
  press_icon(drive);
  settled_size();
  GtkWidget* range = task_button(drive, "toggle"); // the sector view's
  gtk_button_clicked(GTK_BUTTON(range));
  ASSERT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(range)));
  const struct {
    bool cancelled;
    std::vector<gint64> clicks; // milliseconds after the first
  } rows[] = {{false, {0, 600, 1200}}, {true, {0, 400, 800, 1200}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.cancelled ? "after a CANCEL, " : "a task just opened, ") +
                 std::to_string(row.clicks.size()) + " clicks " + std::to_string(row.clicks[1]) +
                 " ms apart");
    // The pointer comes onto START from elsewhere, as a hand brings it.
    pointer_away();
    top->end_tasks();
    press_icon(drive);
    settled_size();
    GtkWidget* start = task_button(drive, "start");
    if (row.cancelled) {
      gtk_button_clicked(GTK_BUTTON(start));
      settled_size();
      gtk_button_clicked(GTK_BUTTON(task_button(drive, "stop")));
      settled_size();
    }
    FakeWipeModel& model = *wipeModels.of(drive);
    model.clear_calls();
    const GdkPoint spot = middle_on_screen(start);
    move_pointer_to(spot.x, spot.y);
    let_time_pass(300);
    const gint64 began = g_get_monotonic_time();
    gint64 passed = 0;
    for (const gint64 at : row.clicks) {
      run_loop([&] { return g_get_monotonic_time() >= began + at * 1000; });
      clock.advance((at - passed) * 1000);
      passed = at;
      click_where_the_pointer_is();
      let_time_pass(20);
    }
    let_time_pass(100);
    const std::vector<std::string>& calls = model.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 0) << "the run started the wipe";
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].rfind("arm ", 0), 0u) << calls[0];
    EXPECT_EQ(model.state(), WipeModel::State::Waiting);

    // CONTINUE, clicked where the pointer rested, after a second without clicks, starts the wipe.
    clock.advance(WipeUI::continue_pause);
    let_time_pass(300);
    click_where_the_pointer_is();
    EXPECT_TRUE(
        run_loop([&] { return !calls.empty() && calls.back() == "start"; }, 5 * G_USEC_PER_SEC));
  }
  // As the range was at first: every view panel of the test program shares it.
  gtk_button_clicked(GTK_BUTTON(task_button(drive, "toggle")));
}

// A pointer brought onto CONTINUE while it takes no press, and resting there, clicks it once its
// pause is over: the first click after the pause starts the wipe.
TEST_F(TopUIClickRunsPointerTest, APointerThatCameToRestOnContinueInItsPauseClicksIt) {
  const std::vector<Drive> list = table_drives(1);
  const Drive& drive = list[0];
  make(list);
  press_icon(drive);
  settled_size();
  GtkWidget* start = task_button(drive, "start");
  gtk_button_clicked(GTK_BUTTON(start));
  settled_size();
  ASSERT_FALSE(gtk_widget_is_sensitive(start));
  const GdkPoint spot = middle_on_screen(start);
  move_pointer_to(spot.x, spot.y);
  let_time_pass(300);
  clock.advance(WipeUI::continue_pause);
  ASSERT_TRUE(gtk_widget_is_sensitive(start));
  let_time_pass(100);
  click_where_the_pointer_is();
  const std::vector<std::string>& calls = wipeModels.of(drive)->calls();
  EXPECT_TRUE(
      run_loop([&] { return !calls.empty() && calls.back() == "start"; }, 2 * G_USEC_PER_SEC));
}
