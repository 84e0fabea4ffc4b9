// The main window on screens of different sizes: it never grows past the work area; on a low
// screen the sector's text gives up height first, and where even that is not enough the task
// scrolls and opens on its drive (the header's picture small), with the wipe panel's status,
// buttons and the wipe's whole setting below; an armed task shows its drive beside CONTINUE with
// what the wipe will do, and whatever moves the view, CONTINUE never shows without its drive
// named; hidden tasks take no room; and pictures of it with one and with four tasks on a laptop's
// screen with a panel (1366 and 1024 wide) and on an office screen. The build runs these tests in
// German too.
#include "TopUIFixture.h"

#include "Format.h"
#include "Keyboard.h"
#include "LogCapture.h"
#include "PartitionSample.h"
#include "Screenshot.h"
#include "Wheel.h"
#include "WipeUI/WipeUI.h"
#include "gtk/WorkArea.h"

#include <gdk/gdkkeysyms.h>
#include <libintl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

class TopUIFitTest : public TopUIFixture {
protected:
  // The window as it is fitted into a work area of `width` x `height`.
  void fit_into(int width, int height) {
    gtk::set_work_area(GTK_WINDOW(window), GdkRectangle{0, 0, width, height});
    gtk_widget_queue_resize(window);
    size();
  }
  GtkAllocation size() { return settled_size(); }
  GtkScrolledWindow* scroller() {
    return GTK_SCROLLED_WINDOW(widget_by_id(top->widget(), "tasksScroller"));
  }
  GtkAdjustment* scroll() { return gtk_scrolled_window_get_vadjustment(scroller()); }
  bool scrolls() {
    return gtk_adjustment_get_upper(scroll()) > gtk_adjustment_get_page_size(scroll());
  }
  // Whether `widget` lies wholly in the part of the task area that is shown.
  bool in_view(GtkWidget* widget) {
    flush_events();
    GtkWidget* area = GTK_WIDGET(scroller());
    gint x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(widget, area, 0, 0, &x, &y))
      return false;
    return x >= 0 && y >= 0 && x + widget->allocation.width <= area->allocation.width &&
           y + widget->allocation.height <= area->allocation.height;
  }
  // Whether a part of `widget` shows in the task area.
  bool partly_in_view(GtkWidget* widget) {
    flush_events();
    GtkWidget* area = GTK_WIDGET(scroller());
    gint x = 0, y = 0;
    if (!gtk_widget_is_drawable(widget) ||
        !gtk_widget_translate_coordinates(widget, area, 0, 0, &x, &y))
      return false;
    return x < area->allocation.width && y < area->allocation.height &&
           x + widget->allocation.width > 0 && y + widget->allocation.height > 0;
  }
  // Whether `widget` lies wholly inside the window.
  bool in_window(GtkWidget* widget) {
    gint x = 0, y = 0;
    return gtk_widget_translate_coordinates(widget, window, 0, 0, &x, &y) && x >= 0 && y >= 0 &&
           x + widget->allocation.width <= window->allocation.width &&
           y + widget->allocation.height <= window->allocation.height;
  }
  // The height of the sector's text of the drive's task, frame included.
  int dump_height(const Drive& drive) {
    return task_button(drive, "scrolledwindow")->allocation.height;
  }
  // The control `id` of the wipe panel of the drive's task.
  GtkWidget* wipe_control(const Drive& drive, const char* id) {
    return widget_by_id(task_button(drive, "WipeUI"), id);
  }
  // Whether the drive's task names its drive where the operator sees it: the model and serial
  // of its header wholly in view, or the status line wholly in view and whole (nothing cut off
  // at its end), naming the drive's device, model, serial and size (a long one by its beginning
  // and its end).
  bool drive_named_in_view(const Drive& drive) {
    if (in_view(task_button(drive, "model")) && in_view(task_button(drive, "serial")))
      return true;
    GtkWidget* message = task_button(drive, "message");
    if (!in_view(message) || pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(message))))
      return false;
    const std::string line = gtk_label_get_text(GTK_LABEL(message));
    auto has = [&](const std::string& part) { return line.find(part) != std::string::npos; };
    if (!has(drive.system_name() + "  "))
      return false;
    for (const std::string& word : {drive.model(), drive.serial()})
      if (!has(word.substr(0, 4)) || !has(word.substr(word.size() - 4)))
        return false;
    return has(format_size(drive.sectors() * drive.sector_size()));
  }
  // Opens the tasks of the first `count` drives of `list`, each pressed in turn.
  void open_tasks(const std::vector<Drive>& list, int count) {
    for (int i = 0; i < count; ++i)
      press_icon(list[i]);
    size();
  }
};

// Drives as a desktop has them: a 16 TB disk with volumes of long names, and smaller ones.
std::vector<Drive> desktop_drives() {
  std::vector<Drive> list = table_drives(4);
  for (int i = 0; i < 4; ++i)
    list[i].set_system_name(std::string("/dev/sd") + static_cast<char>('a' + i));
  list[0].set_model("ST16000NM001G-2KK103");
  list[0].set_serial("ZL2B9Q4K");
  list[0].set_sectors(31251759104ULL);
  list[0].set_partitions(
      {partition("16.78MB", 34, 32768),
       partition("12.00TB (Drive E:) NTFS - Archive of the year 2023", 32802, 23437500000ULL),
       partition("4.001TB (Drive F:) NTFS - Backups of the workstations", 23437532802ULL,
                 7814026240ULL)});
  list[1].set_model("WDC WD10EZEX-08WN4A0");
  list[1].set_sectors(1953525168);
  list[1].set_partitions({partition("600.0GB (Drive D:) NTFS - Data", 2048, 1171875000),
                          partition("400.0GB (Drive E:) NTFS - Backup", 1171877048, 781250000)});
  list[2].set_model("Samsung SSD 870 EVO 250GB");
  list[2].set_sectors(488397168);
  list[3].set_model("Kingston DataTraveler 3.0");
  list[3].set_sectors(30283008);
  return list;
}

// What a task just opened shows where the task area scrolls: the drive it is for (the drive's
// icon with its size, its device and model, its serial), the wipe's status line, START and
// CLOSE, and the wipe's whole setting: its area with its first and last sector, its method and
// whether it verifies.
const char* const opened_task_controls[] = {"DriveIconUI", "model",         "serial",   "message",
                                            "start",       "stop",          "wipeArea", "wipeStart",
                                            "wipeFinish",  "operationMode", "verify"};

// The sector's text never shrinks below a few lines; beside an armed wipe, below one.
constexpr int least_dump_height = 40;
constexpr int least_armed_dump_height = 16;

// The height of the window on a laptop's screen 768 pixels high with a panel of 30 at its foot:
// centred on the screen, it reaches from the screen's middle to the panel both ways.
constexpr int laptop_window_height = 2 * (768 - 30) - 768;

// What tells the operator which drive a wipe armed on it will wipe (the drive's icon with its
// size, its device and model, its serial), and how to go on or not.
const char* const armed_task_controls[] = {"DriveIconUI", "model", "serial",
                                           "message",     "start", "stop"};
// And what the wipe will do to it: its area (with the first and the last sector), its method,
// whether it verifies.
const char* const wipe_setting_controls[] = {"wipeArea",   "wipeStart",     "wipeSectors",
                                             "wipeFinish", "operationMode", "verify"};

} // namespace

TEST_F(TopUIFitTest, HiddenTasksTakeNoRoom) {
  const std::vector<Drive> list = table_drives(4);
  make(list);
  fit_into(1280, 4000);
  const int empty = size().height;
  press_icon(list[0]);
  const int one = size().height;
  EXPECT_GT(one, empty);
  for (int i = 1; i < 4; ++i)
    press_icon(list[i]);
  EXPECT_EQ(size().height, one) << "three hidden tasks";
  press_icon(list[3]); // hides the shown task
  EXPECT_EQ(size().height, empty) << "four hidden tasks";
  press_icon(list[3]);
  gtk_button_clicked(GTK_BUTTON(task_button(list[3], "stop"))); // CLOSE
  ASSERT_EQ(tasks.tasks().size(), 3u);
  EXPECT_EQ(size().height, empty) << "the shown task closed";
}

// On a laptop's screen with a panel the window with a task is as high as the work area; the
// header and the drives stay, and a task just opened shows the drive it is for, with the wipe
// panel's status, START and CLOSE and the wipe's whole setting, without the operator scrolling:
// the view begins with the drive (its picture small), and the sector's text has given up height
// for the wipe panel. What the
// keyboard focuses further down, or above, comes into view.
TEST_F(TopUIFitTest, ATaskOpensWithItsDriveInView) {
  const std::vector<Drive> list = desktop_drives();
  make(list);
  const struct {
    int width, height, tasks;
  } cases[] = {{1366, 738, 1},
               {1366, 738, 4},
               {1024, 738, 1},
               {1024, 738, 4},
               {1366, laptop_window_height, 1},
               {1024, laptop_window_height, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                 std::to_string(c.tasks) + " tasks");
    fit_into(c.width, c.height);
    open_tasks(list, c.tasks);
    const Drive& shown = list[c.tasks - 1];
    const GtkAllocation window_size = size();
    EXPECT_EQ(window_size.height, c.height);
    EXPECT_LE(window_size.width, c.width);
    for (const char* id : {"close", "help", "rescan", "multiwipe", "label"})
      EXPECT_TRUE(in_window(widget_by_id(top->widget(), id))) << id;
    for (int i = 0; i < TopUI::icon_count; ++i)
      EXPECT_TRUE(in_window(top->icon(i).widget())) << "icon " << i;

    for (const char* id : opened_task_controls)
      EXPECT_TRUE(in_view(task_button(shown, id))) << id;
    EXPECT_GE(dump_height(shown), least_armed_dump_height);
    EXPECT_TRUE(scrolls());

    // Hidden and shown again, the task opens on its drive again.
    gtk_adjustment_set_value(scroll(), gtk_adjustment_get_upper(scroll()));
    press_icon(shown);
    press_icon(shown);
    size();
    for (const char* id : opened_task_controls)
      EXPECT_TRUE(in_view(task_button(shown, id))) << id;

    for (const char* id :
         {"blink", "lba", "viewArea", "textview", "start", "wipeStart", "fillPattern",
          "sectorsPerTime", "jumpSectors", "ignoreCompareErrors", "verify"}) {
      SCOPED_TRACE(id);
      GtkWidget* widget = task_button(shown, id);
      ASSERT_NE(widget, nullptr);
      gtk_widget_grab_focus(widget);
      EXPECT_TRUE(in_view(widget));
    }
    top->end_tasks();
  }
}

// On a busy desktop the window manager answers the window's resize a while after the window
// asked for it, and meanwhile a change inside places the window's parts once more at its old
// height, where the task area is a sliver: the task still opens on its drive, with the wipe
// panel's status, buttons and area, once the window has its height.
TEST_F(TopUIFitTest, AWindowGrownLateStillOpensTheTaskOnItsDrive) {
  const std::vector<Drive> list = desktop_drives();
  make(list);
  for (const int width : {1366, 1024}) {
    SCOPED_TRACE(width);
    fit_into(width, laptop_window_height);
    const int empty = size().height;
    press_icon(list[0]);
    // The window asks for its new height; the answer waits in the queue of events, unread.
    gtk_container_check_resize(GTK_CONTAINER(window));
    ASSERT_GT(GTK_WINDOW(window)->configure_request_count, 0);
    for (int pass = 0; pass < 2; ++pass) {
      gtk_widget_queue_resize(task_button(list[0], "message"));
      gtk_container_check_resize(GTK_CONTAINER(window));
    }
    ASSERT_EQ(window->allocation.height, empty) << "placed at the old height";
    EXPECT_EQ(size().height, laptop_window_height);
    // The sector's text comes from the engine afterwards.
    gtk_widget_queue_resize(task_button(list[0], "textview"));
    size();
    for (const char* id : opened_task_controls)
      EXPECT_TRUE(in_view(task_button(list[0], id))) << id;
    EXPECT_TRUE(in_view(task_button(list[0], "scrolledwindow")));
    top->end_tasks();
  }
}

// Armed, a task shows which drive the wipe waits to wipe and what it will do: the drive's icon,
// device, model and serial lie in view together with the READY question, CONTINUE and CANCEL,
// the wipe's area, its method and its verify setting, on a laptop's screen with a panel, with one
// task and with four, the sector's text having given up height for them and the sector view's
// own range having given way (on a lower screen the drive and the buttons at least, the sector's
// text down to its first line). So it stays while the wipe runs and after it, and when the task
// is hidden and shown again; once the wipe is over the sector view's range comes back when its
// toggle asks for it.
TEST_F(TopUIFitTest, AnArmedTaskShowsItsDriveAndTheWipeBesideContinue) {
  const std::vector<Drive> list = desktop_drives();
  make(list);
  const struct {
    int width, height, tasks;
    bool whole; // the wipe's setting in view too
  } cases[] = {{1366, laptop_window_height, 1, true},
               {1366, laptop_window_height, 4, true},
               {1024, laptop_window_height, 1, true},
               {1024, laptop_window_height, 4, true},
               {1024, laptop_window_height - 40, 1, false}};
  for (const auto& c : cases) {
    const int height = c.height;
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(height) + ", " +
                 std::to_string(c.tasks) + " tasks");
    fit_into(c.width, height);
    open_tasks(list, c.tasks);
    const Drive& shown = list[c.tasks - 1];
    // The wipe's setting where the screen has room for it, while a wipe is armed or runs.
    auto all_in_view = [&](bool setting) {
      for (const char* id : armed_task_controls)
        EXPECT_TRUE(in_view(task_button(shown, id))) << id;
      for (const char* id : wipe_setting_controls) {
        if (c.whole && setting) {
          EXPECT_TRUE(in_view(task_button(shown, id))) << id;
        }
      }
    };
    gtk_button_clicked(GTK_BUTTON(task_button(shown, "start")));
    ASSERT_EQ(wipeModels.of(shown)->state(), WipeModel::State::Waiting);
    EXPECT_EQ(size().height, height);
    const std::string model = gtk_label_get_text(GTK_LABEL(task_button(shown, "model")));
    EXPECT_EQ(model, shown.system_name() + "  " + shown.model());
    all_in_view(true);
    EXPECT_FALSE(gtk_widget_is_drawable(task_button(shown, "viewArea")));
    EXPECT_GE(dump_height(shown), least_armed_dump_height);

    const struct {
      const char* step;
      WipeModel::State state;
    } steps[] = {{"wiping", WipeModel::State::Wiping},
                 {"done", WipeModel::State::Done},
                 {"ready again", WipeModel::State::Idle}};
    for (const auto& step : steps) {
      SCOPED_TRACE(step.step);
      wipeModels.of(shown)->set_state(step.state);
      size();
      all_in_view(step.state != WipeModel::State::Idle);
    }
    // Over, the wipe leaves the range hidden until its toggle shows it.
    EXPECT_FALSE(gtk_widget_is_drawable(task_button(shown, "viewArea")));
    GtkWidget* range = task_button(shown, "toggle"); // the sector view's
    ASSERT_TRUE(gtk_widget_is_sensitive(range));
    gtk_button_clicked(GTK_BUTTON(range));
    size();
    EXPECT_TRUE(gtk_widget_is_drawable(task_button(shown, "viewArea")));
    wipeModels.of(shown)->set_state(WipeModel::State::Waiting);
    press_icon(shown); // hidden
    size();
    press_icon(shown); // and shown again
    size();
    all_in_view(true);
    top->end_tasks();
  }
}

// The drive and the wipe come back into view wherever the view went since the wipe was armed:
// armed again after CANCEL, and with CONTINUE taking the keyboard's focus back from further
// down the panel (Tab, or the mnemonic of an ignore-errors toggle, which a wipe leaves usable).
TEST_F(TopUIFitTest, TheDriveAndTheWipeComeBackIntoViewAtContinue) {
  const std::vector<Drive> list = desktop_drives();
  make(list);
  const Drive& shown = list[0];
  auto consent_in_view = [&] {
    for (const char* id : armed_task_controls)
      EXPECT_TRUE(in_view(task_button(shown, id))) << id;
    for (const char* id : wipe_setting_controls)
      EXPECT_TRUE(in_view(task_button(shown, id))) << id;
  };
  GtkWidget* ignore = nullptr;
  const struct {
    const char* what;
    std::function<void()> away;
  } aways[] = {
      {"scrolled to the end",
       [&] { gtk_adjustment_set_value(scroll(), gtk_adjustment_get_upper(scroll())); }},
      {"Tab on an ignore-errors toggle", [&] { gtk_widget_grab_focus(ignore); }},
      {"the mnemonic of an ignore-errors toggle",
       [&] {
         const guint key =
             gtk_label_get_mnemonic_keyval(GTK_LABEL(gtk_bin_get_child(GTK_BIN(ignore))));
         gtk_window_mnemonic_activate(GTK_WINDOW(window), key, GDK_MOD1_MASK);
       }},
  };
  for (const int width : {1366, 1024}) {
    fit_into(width, laptop_window_height);
    open_tasks(list, 1);
    ignore = task_button(shown, "ignoreWriteErrors");
    GtkWidget* start = task_button(shown, "start");
    for (const auto& away : aways) {
      SCOPED_TRACE(std::to_string(width) + " wide, " + away.what);
      {
        SCOPED_TRACE("armed again after CANCEL");
        // After CANCEL the task is laid out as one just opened, where the ignore-errors toggles
        // show with the drive: the view goes on to the task's end.
        away.away();
        size();
        gtk_adjustment_set_value(scroll(), gtk_adjustment_get_upper(scroll()));
        size();
        ASSERT_FALSE(in_view(task_button(shown, "model")));
        gtk_button_clicked(GTK_BUTTON(start));
        size();
        consent_in_view();
      }
      {
        SCOPED_TRACE("CONTINUE takes the focus back");
        clock.advance(WipeUI::continue_pause);
        away.away();
        size();
        ASSERT_FALSE(in_view(task_button(shown, "model")));
        // The window has the keyboard (the X server may have taken it away as the window
        // changed its size).
        give_keyboard_to(window);
        gtk_widget_grab_focus(start);
        size();
        consent_in_view();
      }
      gtk_button_clicked(GTK_BUTTON(task_button(shown, "stop")));
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ignore), FALSE);
    }
    top->end_tasks();
  }
}

// Whatever moves the view of an armed task, CONTINUE never shows without its drive named in
// view beside it: the wheel over the task, the keys that scroll the task area or move the focus
// through it (Tab and Shift+Tab, Page Down and Page Up, Ctrl with the arrows), the mnemonics of
// the toggles that a wipe leaves usable (the ignore-errors boxes, the options' toggle), and a
// work area that changes, on a laptop's screen with a panel, with one task and with four. The
// build runs this test in German too, where the mnemonics are other keys.
TEST_F(TopUIFitTest, ContinueNeverShowsWithoutItsDrive) {
  std::vector<Drive> list = desktop_drives();
  // A serial as long as some bridges and virtual disks report.
  list[3].set_serial("USB-" + std::string(96, '7') + "-" + std::string(99, 'Q'));
  make(list);
  const Drive* shown = nullptr;
  // What the operator may take for a step of each way; after each the task is looked at.
  auto wheel = [&](GdkScrollDirection direction) {
    GtkWidget* message = task_button(*shown, "message");
    if (partly_in_view(message))
      turn_wheel(message, direction);
    else // at the task area's left edge, beside the sector's text
      turn_wheel_at(GTK_WIDGET(scroller()), 3, GTK_WIDGET(scroller())->allocation.height / 2,
                    direction);
  };
  auto mnemonic = [&](const char* id) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(task_button(*shown, id)));
    gtk_window_mnemonic_activate(GTK_WINDOW(window),
                                 gtk_label_get_mnemonic_keyval(GTK_LABEL(label)), GDK_MOD1_MASK);
    flush_events();
  };
  auto keys = [&](guint key, GdkModifierType state) {
    gtk_widget_grab_focus(task_button(*shown, "stop"));
    press_key(window, key, state);
  };
  struct Step {
    std::string what;
    std::function<void()> take;
  };
  auto repeated = [](const std::string& what, int times, const std::function<void()>& take) {
    std::vector<Step> steps;
    for (int i = 1; i <= times; ++i)
      steps.push_back({what + " " + std::to_string(i), take});
    return steps;
  };
  auto joined = [](std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const GdkModifierType none = GdkModifierType(0);
  const struct {
    const char* what;
    std::function<std::vector<Step>()> steps;
  } ways[] = {
      {"the wheel over the task",
       [&] {
         return joined(repeated("down", 8, [&] { wheel(GDK_SCROLL_DOWN); }),
                       repeated("up", 8, [&] { wheel(GDK_SCROLL_UP); }));
       }},
      {"Tab", [&] { return repeated("Tab", 45, [&] { press_key(window, GDK_Tab); }); }},
      {"Shift+Tab",
       [&] {
         return repeated("Shift+Tab", 45, [&] { press_key(window, GDK_Tab, GDK_SHIFT_MASK); });
       }},
      {"Page Down and Page Up from CANCEL",
       [&] {
         return joined(repeated("Page Down", 3, [&] { keys(GDK_Page_Down, none); }),
                       repeated("Page Up", 3, [&] { keys(GDK_Page_Up, none); }));
       }},
      {"Ctrl+Down and Ctrl+Up from CANCEL",
       [&] {
         return joined(repeated("Ctrl+Down", 8, [&] { keys(GDK_Down, GDK_CONTROL_MASK); }),
                       repeated("Ctrl+Up", 8, [&] { keys(GDK_Up, GDK_CONTROL_MASK); }));
       }},
      {"the mnemonics of the ignore-errors boxes",
       [&] {
         std::vector<Step> steps;
         for (const char* id : {"ignoreWriteErrors", "ignoreReadErrors", "ignoreCompareErrors"})
           steps = joined(steps, repeated(id, 2, [&, id] { mnemonic(id); }));
         return steps;
       }},
      {"the mnemonic of the options' toggle",
       [&] { return repeated("Alt+options", 2, [&] { mnemonic("toggle"); }); }},
      {"a work area that changes",
       [&] {
         return std::vector<Step>{
             {"40 lower", [&] { fit_into(1024, laptop_window_height - 40); }},
             {"1366 wide", [&] { fit_into(1366, laptop_window_height); }},
             {"scrolled to the end",
              [&] { gtk_adjustment_set_value(scroll(), gtk_adjustment_get_upper(scroll())); }},
             {"40 lower", [&] { fit_into(1366, laptop_window_height - 40); }},
             {"as it was", [&] { fit_into(1024, laptop_window_height); }}};
       }},
  };
  // Where CONTINUE showed without its drive named: by way, the first look and how many.
  std::map<std::string, std::pair<std::string, int>> faults;
  int looks = 0, byTheLine = 0;
  auto look = [&](const std::string& way, const std::string& step) {
    size();
    ++looks;
    GtkWidget* start = task_button(*shown, "start");
    if (!partly_in_view(start) || !gtk_widget_is_sensitive(start))
      return;
    if (drive_named_in_view(*shown)) {
      // The header scrolled away: the status line names the drive.
      if (!in_view(task_button(*shown, "model")))
        ++byTheLine;
      return;
    }
    auto at = [&](const char* id) {
      gint x = 0, y = 0;
      gtk_widget_translate_coordinates(task_button(*shown, id), GTK_WIDGET(scroller()), 0, 0, &x,
                                       &y);
      return std::to_string(y);
    };
    auto& fault = faults[way];
    if (fault.second++ == 0)
      fault.first = step + ": CONTINUE at " + at("start") + ", the model at " + at("model") +
                    ", the status line at " + at("message") + " of a view of " +
                    std::to_string(GTK_WIDGET(scroller())->allocation.height) + ": \"" +
                    gtk_label_get_text(GTK_LABEL(task_button(*shown, "message"))) + "\"";
  };
  // On both laptop screens the window is as wide as its content: the ways go on the narrower,
  // and the work area that changes goes to the wider and back.
  for (const int count : {1, 4}) {
    const std::string screen = std::to_string(count) + " tasks";
    fit_into(1024, laptop_window_height);
    open_tasks(list, count);
    shown = &list[count - 1];
    for (const auto& way : ways) {
      const std::string where = screen + ", " + way.what;
      gtk_button_clicked(GTK_BUTTON(task_button(*shown, "start")));
      ASSERT_EQ(wipeModels.of(*shown)->state(), WipeModel::State::Waiting) << where;
      clock.advance(WipeUI::continue_pause);
      give_keyboard_to(window);
      look(where, "armed");
      if (count == 4 && way.what == ways[0].what)
        save_screenshot(window, "TopUI-1024x" + std::to_string(laptop_window_height) +
                                    "-armed-with-a-long-serial");
      for (const Step& step : way.steps()) {
        step.take();
        look(where, step.what);
      }
      gtk_button_clicked(GTK_BUTTON(task_button(*shown, "stop")));
      ASSERT_EQ(wipeModels.of(*shown)->state(), WipeModel::State::Idle) << where;
    }
    top->end_tasks();
  }
  std::string told;
  for (const auto& [way, fault] : faults)
    told += "\n  " + way + ": " + std::to_string(fault.second) + " looks, the first " + fault.first;
  EXPECT_TRUE(faults.empty()) << looks << " looks:" << told;
  // The ways took the drive's header away, and the status line named the drive.
  EXPECT_GT(byTheLine, 0);
}

// Drives alike but for their device are told apart by their READY questions, on a laptop's
// screen 1366 and 1024 wide: twins without a serial (sticks of one model and size, virtual disks
// of a machine that names no device), image files whose long names differ only in their middle,
// and long models alike at both ends. The question names the device first and whole, the drive
// after it, and keeps the end of a file's name, which tells one image from the other. The build
// runs this test in German too.
TEST_F(TopUIFitTest, TheQuestionTellsDrivesApartThatDifferOnlyByTheirDevice) {
  const auto twin = [](int number, const char* device, const std::string& model) {
    Drive d = table_drive(number);
    d.set_system_name(device);
    d.set_model(model);
    d.set_serial("");
    d.set_sectors(30283008);
    return d;
  };
  const auto image = [&](int number, const char* device, char letter) {
    Drive d = twin(number, device, "");
    d.set_model_stand_in(
        {Drive::StandIn::Kind::BackingFile,
         std::string("/var/lib/images/customer-archive-disk-") + letter + "-2023-13.img"});
    return d;
  };
  const std::string longModel = "VIRTUAL STORAGE ARRAY VOLUME";
  const std::vector<Drive> list = {
      twin(0, "/dev/sdb", "Generic Flash Disk"),
      twin(1, "/dev/sdc", "Generic Flash Disk"),
      twin(2, "", "VBOX HARDDISK"),
      twin(3, "", "VBOX HARDDISK"),
      image(4, "/dev/loop2", 'A'),
      image(5, "/dev/loop3", 'B'),
      twin(6, "/dev/sdd", longModel + " EAST POOL 0001 " + longModel),
      twin(7, "/dev/sde", longModel + " WEST POOL 0002 " + longModel),
  };
  make(list);
  const std::string question =
      std::string(gettext("READY - Data on this drive will be lost. Are you sure?")) + " ";
  // The READY question of the drive's task, armed and cancelled again; a picture of the task
  // armed where `picture` names one.
  const auto asked = [&](const Drive& drive, const std::string& picture) {
    press_icon(drive);
    size();
    gtk_button_clicked(GTK_BUTTON(task_button(drive, "start")));
    size();
    GtkWidget* message = task_button(drive, "message");
    const std::string line = gtk_label_get_text(GTK_LABEL(message));
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(message));
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    EXPECT_FALSE(pango_layout_is_ellipsized(layout)) << line;
    EXPECT_LE(width, message->allocation.width) << line;
    const std::string device = drive.system_name().empty() ? drive.id() : drive.system_name();
    EXPECT_EQ(line.rfind(question + device + " ", 0), 0u) << line;
    if (!picture.empty())
      save_screenshot(window, picture);
    gtk_button_clicked(GTK_BUTTON(task_button(drive, "stop")));
    return line.substr(std::min(line.size(), question.size()));
  };
  for (const int width : {1366, 1024}) {
    fit_into(width, laptop_window_height);
    for (std::size_t i = 0; i < list.size(); i += 2) {
      SCOPED_TRACE(std::to_string(width) + " wide, " + list[i].id());
      const bool images = list[i].model_stand_in().kind == Drive::StandIn::Kind::BackingFile;
      const std::string one = asked(list[i], "");
      const std::string other =
          asked(list[i + 1], images ? "TopUI-" + std::to_string(width) + "x" +
                                          std::to_string(laptop_window_height) + "-armed-image"
                                    : "");
      EXPECT_NE(one, other);
      // Of a file, the end of its name shows, where the two differ.
      if (images) {
        EXPECT_NE(one.substr(one.find(' ')), other.substr(other.find(' ')));
      }
    }
    top->end_tasks();
  }
}

// The sector view's range and the wipe's area are named apart in every language, neither name
// a part of the other: the build runs this test in German too.
TEST_F(TopUIFitTest, TheViewsRangeAndTheWipesAreaAreNamedApart) {
  const std::vector<Drive> list = table_drives(1);
  make(list);
  press_icon(list[0]);
  auto name = [&](const char* id) {
    const std::string label =
        without_mnemonics(gtk_label_get_label(GTK_LABEL(task_button(list[0], id))));
    gchar* lower = g_utf8_strdown(label.c_str(), -1);
    std::string word = lower;
    g_free(lower);
    return word.substr(0, word.find_last_not_of(": ") + 1);
  };
  const std::string range = name("viewAreaLabel");
  const std::string area = name("wipeAreaLabel");
  EXPECT_EQ(range.find(area), std::string::npos) << range << " / " << area;
  EXPECT_EQ(area.find(range), std::string::npos) << range << " / " << area;
}

// Without its options the task fits the laptop's screen whole; shown again, the options come
// into view (the task area scrolls for them), and so does the sector view's range.
TEST_F(TopUIFitTest, PartsShownAgainComeIntoView) {
  const std::vector<Drive> list = desktop_drives();
  make(list);
  fit_into(1366, 738);
  open_tasks(list, 1);
  GtkWidget* options = wipe_control(list[0], "toggle");
  gtk_button_clicked(GTK_BUTTON(options)); // hides them
  size();
  EXPECT_FALSE(scrolls());
  EXPECT_TRUE(in_view(task_button(list[0], "blink")));
  EXPECT_TRUE(in_view(wipe_control(list[0], "start")));
  EXPECT_GE(dump_height(list[0]), least_dump_height);

  gtk_button_clicked(GTK_BUTTON(options)); // shows them
  size();
  EXPECT_TRUE(scrolls());
  for (const char* id : {"start", "wipeArea", "verify"})
    EXPECT_TRUE(in_view(wipe_control(list[0], id))) << id;

  GtkWidget* range = task_button(list[0], "toggle"); // the sector view's
  gtk_button_clicked(GTK_BUTTON(range));             // hides the range
  size();
  gtk_adjustment_set_value(scroll(), gtk_adjustment_get_upper(scroll()));
  gtk_button_clicked(GTK_BUTTON(range)); // shows it
  size();
  EXPECT_TRUE(in_view(task_button(list[0], "viewArea")));
}

// The picture of the drive in a task's header is small on a laptop's screen, with a panel or
// without, and whole on an office screen; it follows the work area as that changes, also in a
// task hidden meanwhile. The icons of the drives above keep their size.
TEST_F(TopUIFitTest, TheHeadersPictureIsSmallOnALowScreen) {
  const std::vector<Drive> list = desktop_drives();
  make(list);
  fit_into(1280, 1024);
  open_tasks(list, 2); // the first hidden, the second shown
  const int whole = top->icon(0).widget()->allocation.height;
  auto header_picture = [&](const Drive& drive) {
    return task_button(drive, "DriveIconUI")->allocation.height;
  };
  EXPECT_EQ(header_picture(list[1]), whole);
  const struct {
    int width, height;
    bool small;
  } screens[] = {{1366, laptop_window_height, true},
                 {1024, laptop_window_height, true},
                 {1366, 768, true},
                 {1280, 1024, false},
                 {1366, 738, true}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
    fit_into(screen.width, screen.height);
    for (const Drive& drive : {list[1], list[0]}) {
      SCOPED_TRACE(drive.model());
      if (!gtk_widget_get_visible(top->task_widget(drive)))
        press_icon(drive); // shows the task, and hides the other
      size();
      if (screen.small) {
        EXPECT_LT(header_picture(drive), whole * 3 / 4);
      } else {
        EXPECT_EQ(header_picture(drive), whole);
      }
      EXPECT_TRUE(in_view(task_button(drive, "model")));
    }
    EXPECT_EQ(top->icon(0).widget()->allocation.height, whole);
  }
}

// A little lower than the window wants to be, the sector's text alone gives up height: nothing
// scrolls and the whole task is in view.
TEST_F(TopUIFitTest, ALittleTooLowTheSectorTextGivesUpHeight) {
  const std::vector<Drive> list = desktop_drives();
  make(list);
  fit_into(1280, 1024);
  press_icon(list[0]);
  const int tall = size().height;
  const int dump = dump_height(list[0]);
  fit_into(1280, tall - 60);
  EXPECT_EQ(size().height, tall - 60);
  EXPECT_EQ(dump_height(list[0]), dump - 60);
  EXPECT_FALSE(scrolls());
  for (const char* id : {"blink", "format", "viewArea", "lba", "start", "verify"})
    EXPECT_TRUE(in_view(task_button(list[0], id))) << id;

  // And back on a high screen it takes its height back.
  fit_into(1280, 1024);
  EXPECT_EQ(size().height, tall);
  EXPECT_EQ(dump_height(list[0]), dump);
}

// The window with a task fits a screen of 1280x1024 without scrolling, the sector's text at its
// full height.
TEST_F(TopUIFitTest, At1280x1024NothingScrolls) {
  const std::vector<Drive> list = desktop_drives();
  make(list);
  fit_into(1280, 1024);
  press_icon(list[0]);
  const GtkAllocation window_size = size();
  EXPECT_LT(window_size.height, 1024);
  EXPECT_FALSE(scrolls());
  EXPECT_EQ(dump_height(list[0]), 180);
}

// TopUI-<size>-<tasks>[-<state>].png: the window as an operator sees it on a laptop's screen with
// a panel (1366 and 1024 pixels wide) and on an office screen, with the 16 TB disk's task just
// opened, armed and wiping, then with four tasks, the fourth just opened and armed.
TEST_F(TopUIFitTest, PicturesOnThreeScreens) {
  LogCapture quiet;         // the notifier finds no sound player here
  viewModels.latencyMs = 1; // the sector's text shows
  const std::vector<Drive> list = desktop_drives();
  make(list);
  const struct {
    int width, height;
  } screens[] = {{1366, laptop_window_height}, {1024, laptop_window_height}, {1280, 1024}};
  for (const auto& screen : screens) {
    const std::string name =
        "TopUI-" + std::to_string(screen.width) + "x" + std::to_string(screen.height) + "-";
    fit_into(screen.width, screen.height);
    press_icon(list[0]);
    size();
    save_screenshot(window, name + "one-task");
    gtk_button_clicked(GTK_BUTTON(task_button(list[0], "start")));
    size();
    save_screenshot(window, name + "one-task-armed");
    FakeWipeModel* wipe = wipeModels.of(list[0]);
    wipe->set_state(WipeModel::State::Wiping);
    // The line the wipe model shows, in the language of the run.
    wipe->show_status(format(gettext("%1 - %2%% | %3 | LBA: %4 | %5 errors"), gettext("WIPING"),
                             "38", format_size(6'080'000'000'000), "11875000000", "0"));
    wipe->show_percent(38);
    size();
    save_screenshot(window, name + "one-task-wiping");
    for (int i = 1; i < 4; ++i)
      press_icon(list[i]);
    size();
    save_screenshot(window, name + "four-tasks");
    gtk_button_clicked(GTK_BUTTON(task_button(list[3], "start")));
    size();
    save_screenshot(window, name + "four-tasks-armed");
    top->end_tasks();
  }
}
