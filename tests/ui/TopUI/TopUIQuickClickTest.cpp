// A quick click on the main window where nothing takes it (a touchpad's tap on the READY line)
// leaves the next press to the button it lands on: CANCEL cancels an armed wipe and PAUSE
// pauses a running one at the first click. The tests press the display's real pointer, through
// the X server, as a hand or a touchpad does.
#include "TopUIFixture.h"

#include "Pointer.h"

#include <string>

namespace {

class TopUIQuickClickTest : public TopUIFixture {
protected:
  void TearDown() override {
    // Skipped without a display, the test has no pointer to put away.
    if (window != nullptr)
      pointer_away();
    TopUIFixture::TearDown();
  }
};

} // namespace

TEST_F(TopUIQuickClickTest, AQuickClickOnTheStatusLineSwallowsNoButtonsPress) {
  const std::vector<Drive> list = table_drives(2);
  make(list);
  settled_size();
  press_icon(list[1]);
  const GtkAllocation opened = settled_size();
  ASSERT_GT(opened.height, 0);
  FakeWipeModel* model = wipeModels.of(list[1]);
  ASSERT_NE(model, nullptr);
  const struct {
    const char* name;
    WipeModel::State state; // the wipe before the clicks
    const char* button;     // what is clicked after the quick click
    const char* call;       // what that asks of the model
  } cases[] = {
      {"armed, then CANCEL", WipeModel::State::Waiting, "stop", "stop"},
      {"wiping, then PAUSE", WipeModel::State::Wiping, "start", "pause"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (model->state() != WipeModel::State::Idle)
      model->stop();
    gtk_button_clicked(GTK_BUTTON(task_button(list[1], "start")));
    ASSERT_EQ(model->state(), WipeModel::State::Waiting);
    if (c.state != WipeModel::State::Waiting)
      model->set_state(c.state);
    settled_size();
    model->clear_calls();

    const GdkPoint line = middle_on_screen(task_button(list[1], "message"));
    click_at(line.x, line.y, Click::Quick);
    ASSERT_TRUE(model->calls().empty()) << "the status line is no button";
    const GdkPoint button = middle_on_screen(task_button(list[1], c.button));
    click_at(button.x, button.y, Click::Hand);
    std::string calls;
    for (const std::string& call : model->calls())
      calls += " " + call;
    EXPECT_EQ(calls, std::string(" ") + c.call) << "the first click on the button";
  }
}
