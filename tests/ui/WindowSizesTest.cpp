// Every window of the program fits a laptop's screen of 1024x768 with a panel (a work area of
// 1024x738), whatever the language: the build runs these tests in German too, whose texts are
// the longest. The main window itself is measured with its tasks in TopUI/TopUIFitTest.cpp.
#include "DialogResponder.h"
#include "FindWidget.h"
#include "GuiEnvironment.h"
#include "HiddenDrivesUI/HiddenDrivesUI.h"
#include "LogUI/LogUI.h"
#include "MainLog.h"
#include "MainLogUI/MainLogUI.h"
#include "MultiWipeUI/MultiWipeUI.h"
#include "ProgramConfig.h"
#include "Screenshot.h"
#include "Settings.h"
#include "SettingsUI/SettingsUI.h"
#include "TopUIFixture.h"
#include "WipeOptionsUI/WipeOptionsUI.h"
#include "WipeRecordSample.h"
#include "app/Program.h"
#include "app/UnsavedWipes.h"
#include "gtk/MessageBox.h"
#include "gtk/ProgressBox.h"

#include <glib.h>
#include <libintl.h>

#include <cerrno>

#include <string>
#include <vector>

namespace {

constexpr int screen_width = 1024;
constexpr int screen_height = 738;

class WindowSizesTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    use_program_directory_of_the_build();
    program_config().set("Program Name", "Corvana Wipe");
    program_config().set("Quit Icons", "");
    program_config()["Desktop"] = true;
  }

  // Fails when `window` asks for more than the screen has.
  static void expect_fits(GtkWidget* window, const std::string& name) {
    GtkRequisition size;
    gtk_widget_size_request(window, &size);
    EXPECT_LE(size.width, screen_width) << name;
    EXPECT_LE(size.height, screen_height) << name;
  }
};

// Drives with long models and serials, many of them, and one of each warning.
std::vector<Drive> many_drives() {
  std::vector<Drive> drives;
  for (int i = 0; i < 18; ++i) {
    Drive drive = sample_drive(i == 0 ? "System Drive" : i == 1 ? "Program Drive" : "");
    drive.set_id("\\\\.\\PhysicalDrive" + std::to_string(i));
    drive.set_model("WDC WD140EDGZ-11B2DA2 " + std::to_string(i));
    drive.set_serial("WD-WCC6Y0LX1234567" + std::to_string(i));
    drives.push_back(drive);
  }
  return drives;
}

MainLog::Entry history_entry(int i) {
  MainLog::Entry entry;
  entry.set_time(1700000000 + i * 86400);
  entry.set_model("WDC WD140EDGZ-11B2DA2");
  entry.set_serial("WD-WCC6Y0LX1234567" + std::to_string(i));
  entry.set_wipe_method("NAVSO P 5239-26");
  entry.set_wipe_lba(0);
  entry.set_wipe_sectors(27344764928ULL);
  entry.set_errors(static_cast<std::uint32_t>(i % 3));
  return entry;
}

} // namespace

TEST_F(WindowSizesTest, TheWindowsOfInterfaceFiles) {
  const std::vector<Drive> drives = many_drives();
  MainLog history;
  for (int i = 0; i < 40; ++i)
    history.add(history_entry(i));
  Log log;
  log.record() = finished_record();
  for (int i = 0; i < 60; ++i)
    log.add("Pass " + std::to_string(i + 1) + " of 35: " + std::string(120, 'x'));

  MainLogUI historyWindow(history, nullptr);
  LogUI logWindow(log, nullptr);
  WipeOptionsUI options(nullptr);
  SettingsUI settings(drives, nullptr);
  MultiWipeUI multiWipe(drives, nullptr);
  HiddenDrivesUI hidden(drives, nullptr);
  const struct {
    const char* name;
    GtkWidget* window;
  } windows[] = {
      {"wipe history", historyWindow.window()},
      {"task log with its certificate", logWindow.window()},
      {"wipe options", options.dialog()},
      {"settings", GTK_WIDGET(settings.window())},
      {"multi-wipe", GTK_WIDGET(multiWipe.window())},
      {"hidden drives", GTK_WIDGET(hidden.window())},
  };
  for (const auto& w : windows)
    expect_fits(w.window, w.name);
}

// The dialogs that code makes: the quit question with the system's choices, the question about
// unsaved wipes, a long question of the wipe panel, and the box that shows the progress of a
// download.
TEST_F(WindowSizesTest, TheDialogsOfCode) {
  {
    DialogResponder answers;
    answers.then([](GtkWindow* dialog) { expect_fits(GTK_WIDGET(dialog), "quit"); })
        .respond(GTK_RESPONSE_REJECT);
    confirm_quit(nullptr, 3, 2);
  }
  {
    DialogResponder answers;
    answers.then([](GtkWindow* dialog) { expect_fits(GTK_WIDGET(dialog), "unsaved wipes"); })
        .click("cancel");
    ask_about_unsaved_wipes(nullptr, 2, "/usr/local/lib/cvw/WipeLog.cfg", g_strerror(ENOSPC),
                            Retrying::Offered, Staying::Offered);
  }
  {
    // As the wipe panel asks it, in the language of the test.
    const std::string text = std::string(gettext("This drive was already wiped.")) + "\n\n" +
                             gettext("Wipe Log (last drive event):") + "\n" +
                             history_entry(1).to_text() + "\n\n" +
                             gettext("Are you sure you want to continue?");
    DialogResponder answers;
    answers.then([](GtkWindow* dialog) { expect_fits(GTK_WIDGET(dialog), "question"); })
        .respond(GTK_RESPONSE_NO);
    gtk::message_box(gtk::MessageKind::Warning, text, nullptr, gtk::DefaultButton::No);
  }
  gtk::ProgressBox box(nullptr, gtk::ProgressMode::Transfer, 100, 0, 600);
  box.set_text(InterfaceCallback::second_text, "/tmp/" + std::string(200, 'x'));
  box.refresh();
  expect_fits(box.widget(), "progress");
}

namespace {

// A serial of 200 characters without a break, told apart by its first two.
std::string long_serial(int number) {
  std::string serial = "S" + std::to_string(number);
  while (serial.size() < 200)
    serial += "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ"[serial.size() % 34];
  return serial;
}

// The main window over six drives with such serials, the first two with warnings.
class LongSerialQuestionsTest : public TopUIFixture {
protected:
  void SetUp() override {
    TopUIFixture::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    for (int i = 0; i < 6; ++i) {
      drives.push_back(table_drive(i, i == 0   ? gettext("System Drive")
                                      : i == 1 ? gettext("\"Program Files\" Drive")
                                               : ""));
      drives.back().set_serial(long_serial(i));
    }
  }

  // The box fits the screen with its buttons, no text runs off its edge, and it shows the
  // beginning and the end of the serial of `drive`, which tell it from the others. A picture of
  // the box is saved as `name`.
  static void expect_fits_and_names(GtkWindow* box, const Drive& drive, const std::string& name) {
    SCOPED_TRACE(name);
    flush_events();
    GtkRequisition size;
    gtk_widget_size_request(GTK_WIDGET(box), &size);
    EXPECT_LE(size.width, screen_width);
    EXPECT_LE(size.height, screen_height);
    const GtkAllocation& whole = GTK_WIDGET(box)->allocation;
    std::string shown;
    for (GtkWidget* widget : all_widgets(GTK_WIDGET(box))) {
      gint x = 0, y = 0;
      ASSERT_TRUE(gtk_widget_translate_coordinates(widget, GTK_WIDGET(box), 0, 0, &x, &y));
      if (GTK_IS_BUTTON(widget)) {
        EXPECT_LE(x + widget->allocation.width, std::min(whole.width, screen_width))
            << gtk_button_get_label(GTK_BUTTON(widget));
        EXPECT_LE(y + widget->allocation.height, std::min(whole.height, screen_height))
            << gtk_button_get_label(GTK_BUTTON(widget));
      }
      if (!GTK_IS_LABEL(widget) || gtk_widget_get_ancestor(widget, GTK_TYPE_BUTTON) != nullptr)
        continue;
      // A label is as wide as it is told; what it shows is its layout, clipped by the box.
      int textWidth = 0;
      pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(widget)), &textWidth, nullptr);
      EXPECT_LE(x + textWidth, whole.width) << gtk_label_get_text(GTK_LABEL(widget));
      shown += gtk_label_get_text(GTK_LABEL(widget));
    }
    const std::string& serial = drive.serial();
    EXPECT_NE(shown.find(serial.substr(0, 12)), std::string::npos) << shown;
    EXPECT_NE(shown.find(serial.substr(serial.size() - 12)), std::string::npos) << shown;
    save_screenshot(GTK_WIDGET(box), name);
  }

  std::vector<Drive> drives;
};

} // namespace

// Wipe all drives and Multi-Wipe name the drives, the panel's START asks about a drive already
// wiped and about a drive with a warning: each box, in each language, with the serials above.
TEST_F(LongSerialQuestionsTest, EveryQuestionThatNamesADriveFitsTheScreen) {
  MainLog::Entry wiped;
  wiped.set_time(1700000000);
  wiped.set_model(drives[2].model());
  wiped.set_serial(drives[2].serial());
  wiped.set_wipe_method("NAVSO P 5239-26");
  wiped.set_wipe_sectors(drives[2].sectors());
  MainLog::instance().add(wiped);
  program_config()["wipe"]["stop at drive warning"] = false;
  TopUI& main = make(drives);
  settle_window();
  const auto check = [&](const Drive& drive, const char* name) {
    return [&drive, name](GtkWindow* box) { expect_fits_and_names(box, drive, name); };
  };
  {
    DialogResponder answers;
    answers.then(check(drives[0], "LongSerial-wipe-all")).click("no");
    main.wipe_all(Settings::instance().wipe_options());
    EXPECT_TRUE(answers.finished());
  }
  {
    MultiWipeUI multiWipe(drives, GTK_WINDOW(window));
    for (std::size_t i = 0; i < drives.size(); ++i)
      multiWipe.set_selected(i, true);
    DialogResponder answers;
    answers.click("start").then(check(drives[1], "LongSerial-multi-wipe")).click("no").close();
    multiWipe.run();
    EXPECT_TRUE(answers.finished());
  }
  {
    press_icon(drives[2]);
    DialogResponder answers;
    answers.then(check(drives[2], "LongSerial-already-wiped")).click("no");
    gtk_button_clicked(GTK_BUTTON(task_button(drives[2], "start")));
    EXPECT_TRUE(answers.finished());
  }
  for (bool stop : {false, true}) {
    program_config()["wipe"]["stop at drive warning"] = stop;
    press_icon(drives[0]);
    DialogResponder answers;
    answers.then(check(drives[0], stop ? "LongSerial-warning-refused" : "LongSerial-warning"))
        .click(stop ? "close" : "no");
    gtk_button_clicked(GTK_BUTTON(task_button(drives[0], "start")));
    EXPECT_TRUE(answers.finished());
  }
}
