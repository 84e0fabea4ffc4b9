/*
 * Checks the drive list shared by the hidden-drives and multi-wipe dialogs: how each row names and
 * sizes a drive, how the tick column, the two select buttons and a selection callback keep in
 * step, and what each dialog answers when run. Tests build drives with the local drive() helper
 * and read the list back through its tree model, finding widgets by id. They answer the dialogs
 * through DialogResponder, whose queued clicks, closes and steps answer each window that opens in
 * turn and record its title and text. Settings and program configuration are read back within the
 * same test that changes them.
 */
#include "HiddenDrivesUI/HiddenDrivesUI.h"
#include "MultiSelectUI/MultiSelectUI.h"
#include "MultiWipeUI/MultiWipeUI.h"

#include "DialogResponder.h"
#include "FindWidget.h"
#include "Format.h"
#include "GuiEnvironment.h"
#include "Keyboard.h"
#include "LogCapture.h"
#include "ProgramConfig.h"
#include "Screenshot.h"
#include "Settings.h"
#include "Thrown.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds a drive with 512-byte sectors, so its size in bytes is sectors * 512. Every drive made
// here gets the same id, so rows tell drives apart only by their index and texts.
Drive drive(const char* model, const char* serial, std::uint64_t sectors,
            const char* warning = "") {
  Drive d;
  d.set_id("\\\\.\\PhysicalDrive1");
  d.set_model(model);
  d.set_serial(serial);
  d.set_sectors(sectors);
  d.set_sector_size(512);
  d.set_warning(warning);
  return d;
}

// The three drives most tests use. The first carries a warning. The second has a model and serial
// made of markup characters, so any text that reaches markup unescaped breaks it. The third is
// plain. Later checks show their sizes as 2.000TB, 512.0KB and 1.000TB.
const std::vector<Drive> three = {
    drive("ST2000DM008", "ZFL1", 3907029168ULL, "System Drive"),
    drive("A&B <1>", "</span><b>x", 1000),
    drive("WDC WD10EZEX", "WD-1", 1953525168ULL),
};

// Records the list's ticks each time the selection callback fires, so a test can check how many
// notifications came and what each one saw.
class Observer : public MultiSelectUI::Callback {
public:
  void selection_changed(MultiSelectUI& list) override {
    std::string ticks;
    // One character per drive in list order: with three drives and only row 1 ticked, this gives
    // ".x.".
    for (std::size_t i = 0; i < list.drives().size(); ++i)
      ticks += list.is_selected(i) ? 'x' : '.';
    heard.push_back(ticks);
  }
  std::vector<std::string> heard;
};

class DriveSelectionTest : public GuiTest {
protected:
  // Destroys only the window a test stored in `window`; dialogs owned by the UI objects under test
  // are left to those objects.
  void TearDown() override {
    if (window != nullptr)
      gtk_widget_destroy(window);
  }
  GtkWidget* window = nullptr;
  // Collects debug log lines while the test runs, so a test can compare them whole through
  // debug.text().
  LogCapture debug;
};

// Both select buttons' sensitivity as one value, with operator== for EXPECT_EQ and the stream
// operator so that a mismatch prints readably.
struct Sensitivity {
  bool selectAll;
  bool unselectAll;
  bool operator==(const Sensitivity&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Sensitivity& s) {
  return out << "selectAll " << s.selectAll << ", unselectAll " << s.unselectAll;
}
// Looks both buttons up by id inside the list widget; comparing with FALSE turns each gboolean
// into a bool.
Sensitivity sensitivity_of(GtkWidget* list) {
  return {gtk_widget_get_sensitive(widget_by_id(list, "selectAll")) != FALSE,
          gtk_widget_get_sensitive(widget_by_id(list, "unselectAll")) != FALSE};
}

// The list's model, reached through its tree view with the id "treeview".
GtkTreeModel* store_of(GtkWidget* list) {
  return gtk_tree_view_get_model(GTK_TREE_VIEW(widget_by_id(list, "treeview")));
}

// Column 0 of every row, as the list shows the ticks.
std::string shown_ticks(GtkWidget* list) {
  std::string ticks;
  GtkTreeModel* store = store_of(list);
  GtkTreeIter row;
  // Walks the rows in model order until iter_next returns false; an empty list gives "".
  for (bool more = gtk_tree_model_get_iter_first(store, &row); more;
       more = gtk_tree_model_iter_next(store, &row)) {
    gboolean ticked = FALSE;
    gtk_tree_model_get(store, &row, 0, &ticked, -1);
    ticks += ticked ? 'x' : '.';
  }
  return ticks;
}

// What a text cell of `list` needs to show `text` whole: the text in the list's font, the
// renderer's padding on either side and the focus line around it.
int needed_width(GtkWidget* list, GtkCellRenderer* cell, const std::string& text) {
  PangoLayout* layout = gtk_widget_create_pango_layout(list, text.c_str());
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  // The layout exists only to measure the text, so it is released at once.
  g_object_unref(layout);
  guint xpad = 0;
  g_object_get(cell, "xpad", &xpad, nullptr);
  gint focus = 0;
  gtk_widget_style_get(list, "focus-line-width", &focus, nullptr);
  // For example, a 100-pixel text with xpad 2 and a focus line of 1 needs 100 + 4 + 2 = 106
  // pixels.
  return width + 2 * static_cast<int>(xpad) + 2 * focus;
}

GtkCellRenderer* renderer_of(GtkTreeViewColumn* column) {
  // Takes the first renderer packed in the column. The column must hold at least one renderer,
  // because cells->data is read without a check. Only the GList is freed; the column still owns
  // the renderer.
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  GtkCellRenderer* cell = GTK_CELL_RENDERER(cells->data);
  g_list_free(cells);
  return cell;
}

void toggle_row(GtkWidget* list, const char* path) {
  // Emits "toggled" on the first renderer of column 0 with a path string, as a click on a tick
  // would. The list's own handler then decides what the path means, so paths that don't parse or
  // name no row reach it too.
  GObject* renderer =
      G_OBJECT(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(
                                             GTK_TREE_VIEW(widget_by_id(list, "treeview")), 0)))
                   ->data);
  g_signal_emit_by_name(renderer, "toggled", path);
}

} // namespace

// A disk that tells no model and no serial (a loop device) is named by the system's name and
// what stands in for them, as its task's header names it, not as an empty " / ".
TEST_F(DriveSelectionTest, ADiskWithoutModelOrSerialIsNamedAsItsHeaderNamesIt) {
  Drive loop = drive("", "", 131072);
  loop.set_system_name("/dev/loop7");
  loop.set_model_stand_in({Drive::StandIn::Kind::BackingFile, "/srv/stick.img"});
  const std::vector<Drive> drives = {loop};
  MultiSelectUI list(drives);
  GtkTreeModel* store = store_of(list.build());
  GtkTreeIter row;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(store, &row));
  gchar* name = nullptr;
  gtk_tree_model_get(store, &row, 1, &name, -1);
  EXPECT_STREQ(name, "/dev/loop7  /srv/stick.img (backing file)");
  g_free(name);
}

TEST_F(DriveSelectionTest, RowsDescribeTheDrivesAsTheyAre) {
  MultiSelectUI list(three);
  GtkWidget* widget = list.build();
  GtkTreeModel* store = store_of(widget);
  // Columns read below: 0 tick, 1 name, 2 size text, 3 drive index, 4 size in bytes, 5 tooltip
  // markup.
  ASSERT_EQ(gtk_tree_model_iter_n_children(store, nullptr), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    GtkTreeIter row;
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(store, &row, nullptr, i));
    // Each variable starts from a value the model must overwrite, so a column left unset fails the
    // checks.
    gboolean ticked = TRUE;
    gchar* name = nullptr;
    gchar* size = nullptr;
    gint index = -1;
    guint64 bytes = 0;
    gchar* markup = nullptr;
    gtk_tree_model_get(store, &row, 0, &ticked, 1, &name, 2, &size, 3, &index, 4, &bytes, 5,
                       &markup, -1);
    const Drive& d = three[i];
    EXPECT_FALSE(ticked);
    // The name column is plain text: model, " / ", serial, unescaped.
    EXPECT_EQ(std::string(name), d.model() + " / " + d.serial());
    EXPECT_EQ(std::string(size), format_size(d.sectors() * 512));
    EXPECT_EQ(index, i);
    // Bytes are sectors times the 512-byte sector size; for example, 1000 sectors give 512000.
    EXPECT_EQ(bytes, d.sectors() * 512);
    // The tooltip's markup parses and gives back the drive's texts unchanged.
    gchar* plain = nullptr;
    // pango_parse_markup fails on the second drive's "</span><b>x" unless the list escapes it. The
    // parsed plain text must still hold the raw model and serial.
    ASSERT_TRUE(pango_parse_markup(markup, -1, 0, nullptr, &plain, nullptr, nullptr)) << markup;
    EXPECT_NE(std::string(plain).find(d.model()), std::string::npos) << plain;
    EXPECT_NE(std::string(plain).find(d.serial()), std::string::npos) << plain;
    g_free(plain);
    g_free(name);
    g_free(size);
    g_free(markup);
  }
  window = show_in_window(widget, "HiddenDrivesUI");
  flush_events(); // the tooltip column is drawn without a markup warning
}

// Drives named as long as real ones get (a model of 40 characters and a serial of 20) are named
// whole, the dialog growing for them; a name longer than that (a loop device over an image deep
// in folders) is ellipsized. Either way each size stays whole and in view, in both dialogs: the
// list has no horizontal scroll bar.
TEST_F(DriveSelectionTest, LongNamesLeaveEverySizeWholeAndInView) {
  Drive loop = drive("", "", 131072);
  loop.set_system_name("/dev/loop7");
  loop.set_model_stand_in(
      {Drive::StandIn::Kind::BackingFile,
       "/srv/customers/north-east-region/returned-laptops/2024/" + std::string(60, 'x') + ".img"});
  // Row 0 has a model and serial of full real length, row 2 holds the overlong name and row 3
  // brings a warning.
  const std::vector<Drive> drives = {
      drive("WDC WD140EDGZ-11B2DA2 ULTRASTAR DC HC550", "WD-WX12D34E5F6G7H8J9", 27344764928ULL),
      drive("KingstonDataTraveler 3.0", "E0D55EA573D1F3B0A8A5", 524288),
      loop,
      drive("ST2000DM008", "ZFL1", 3907029168ULL, "System Drive"),
  };
  // Index of the loop device in `drives`, the one row whose name may be cut.
  const std::size_t overlong = 2;
  HiddenDrivesUI hidden(drives, nullptr);
  MultiWipeUI wipe(drives, nullptr);
  const struct {
    const char* name;
    GtkWidget* dialog;
  } dialogs[] = {{"HiddenDrivesUI", GTK_WIDGET(hidden.window())},
                 {"MultiWipeUI", GTK_WIDGET(wipe.window())}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    gtk_widget_show(d.dialog);
    save_screenshot(d.dialog, std::string(d.name) + "-long");
    GtkTreeView* list = GTK_TREE_VIEW(widget_by_id(d.dialog, "treeview"));
    GtkTreeViewColumn* nameColumn = gtk_tree_view_get_column(list, 1);
    GtkTreeViewColumn* sizeColumn = gtk_tree_view_get_column(list, 2);
    // The visible rectangle is in tree coordinates, while cell areas come in bin-window
    // coordinates; this is why the size cell's edge is converted below.
    GdkRectangle visible;
    gtk_tree_view_get_visible_rect(list, &visible);
    GtkTreeModel* store = gtk_tree_view_get_model(list);
    GtkTreeIter row;
    std::size_t i = 0;
    for (bool more = gtk_tree_model_get_iter_first(store, &row); more;
         more = gtk_tree_model_iter_next(store, &row), ++i) {
      SCOPED_TRACE(i);
      gchar* nameText = nullptr;
      gchar* sizeText = nullptr;
      gtk_tree_model_get(store, &row, 1, &nameText, 2, &sizeText, -1);
      const std::string name = nameText;
      const std::string size = sizeText;
      g_free(nameText);
      g_free(sizeText);
      GtkTreePath* path = gtk_tree_model_get_path(store, &row);
      GdkRectangle nameCell;
      GdkRectangle sizeCell;
      gtk_tree_view_get_cell_area(list, path, nameColumn, &nameCell);
      gtk_tree_view_get_cell_area(list, path, sizeColumn, &sizeCell);
      gtk_tree_path_free(path);
      gint sizeLeft = 0;
      // Only the x offset matters here; converting it puts the size cell's left edge in the same
      // coordinates as `visible`.
      gtk_tree_view_convert_bin_window_to_tree_coords(list, sizeCell.x, 0, &sizeLeft, nullptr);
      EXPECT_GE(sizeLeft, visible.x) << size;
      // Together with the check above, the size cell lies wholly inside the visible width, so no
      // horizontal scrolling is needed to read it.
      EXPECT_LE(sizeLeft + sizeCell.width, visible.x + visible.width) << size;
      // The size cell must also be wide enough for its text, padding and focus line.
      EXPECT_GE(sizeCell.width, needed_width(GTK_WIDGET(list), renderer_of(sizeColumn), size))
          << size;
      const int nameNeeds = needed_width(GTK_WIDGET(list), renderer_of(nameColumn), name);
      // Only the overlong name may be narrower than it needs, and in that case its renderer must
      // ellipsize.
      if (i == overlong) {
        EXPECT_LT(nameCell.width, nameNeeds) << "the dialog stays within reason";
        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
        g_object_get(renderer_of(nameColumn), "ellipsize", &ellipsize, nullptr);
        EXPECT_NE(ellipsize, PANGO_ELLIPSIZE_NONE) << "a name cut off shows that it is";
      } else {
        EXPECT_GE(nameCell.width, nameNeeds) << name;
      }
    }
    GtkRequisition size;
    gtk_widget_size_request(d.dialog, &size);
    // The dialog's requested width, with every name but the overlong one shown whole, must stay
    // within 1024 pixels.
    EXPECT_LE(size.width, 1024) << "a laptop's screen";
  }
}

TEST_F(DriveSelectionTest, TicksButtonsAndTheObserverStayInStep) {
  MultiSelectUI list(three);
  // Ticking before build() throws, since there are no rows yet. Yet is_selected still reports the
  // tick afterwards, so the value is kept for when the rows are made.
  EXPECT_EQ(thrown_text([&] { list.set_selected(1, true); }), "MultiSelectUI.cpp(101)")
      << "no rows before the list is built";
  EXPECT_TRUE(list.is_selected(1)) << "the tick is kept";

  Observer observer;
  GtkWidget* widget = list.build();
  // Row 1 is unticked before the observer is attached, so the observer hears only the steps
  // checked below. With nothing ticked, select all is offered and unselect all is not.
  list.set_selected(1, false);
  list.set_callback(&observer);
  EXPECT_EQ(sensitivity_of(widget), (Sensitivity{true, false}));

  // With one row ticked and others not, both buttons are enabled.
  list.set_selected(0, true);
  EXPECT_EQ(shown_ticks(widget), "x..");
  EXPECT_EQ(sensitivity_of(widget), (Sensitivity{true, true}));

  // toggle_row flips a tick: here row 2 goes on, then row 0 goes off.
  toggle_row(widget, "2");
  EXPECT_EQ(shown_ticks(widget), "x.x");
  toggle_row(widget, "0");
  EXPECT_EQ(shown_ticks(widget), "..x");

  observer.heard.clear();
  gtk_button_clicked(GTK_BUTTON(widget_by_id(widget, "selectAll")));
  EXPECT_EQ(shown_ticks(widget), "xxx");
  EXPECT_EQ(sensitivity_of(widget), (Sensitivity{false, true}));
  // From "..x", select all changes rows 0 and 1. The observer hears "x.x" after row 0, "xxx" after
  // row 1, then "xxx" once more at the end; row 2, already ticked, adds nothing.
  EXPECT_EQ(observer.heard, (std::vector<std::string>{"x.x", "xxx", "xxx"}))
      << "each changed row, then once more";

  observer.heard.clear();
  gtk_button_clicked(GTK_BUTTON(widget_by_id(widget, "unselectAll")));
  EXPECT_EQ(shown_ticks(widget), "...");
  EXPECT_EQ(sensitivity_of(widget), (Sensitivity{true, false}));
  // Unselect all changes all three rows: three per-row calls plus the final one make 4.
  EXPECT_EQ(observer.heard.size(), 4u);

  // Index errors, from the caller and from rows the list does not have.
  EXPECT_EQ(thrown_text([&] { list.is_selected(3); }), "MultiSelectUI.cpp(88)");
  EXPECT_EQ(thrown_text([&] { list.set_selected(3, true); }), "MultiSelectUI.cpp(94)");
  {
    // While in scope, GLogCapture keeps GTK's own message about the path "x" out of the test
    // output.
    GLogCapture gtkComplains; // of the path that does not parse
    toggle_row(widget, "x");
  }
  // The path "7" parses but names no row.
  toggle_row(widget, "7");
  // Between them, the two bad paths leave exactly these two debug lines, and no tick changes.
  EXPECT_EQ(debug.text(), "MultiSelectUI.cpp(162): MultiSelectUI.cpp(149)\n"
                          "MultiSelectUI.cpp(162): MultiSelectUI.cpp(150)\n");
  EXPECT_EQ(shown_ticks(widget), "...");
  // The observer is declared after the list, so it is destroyed first. Clearing the callback
  // leaves the list holding no pointer to it.
  list.set_callback(nullptr);
}

// Space ticks or unticks the row at the cursor, whichever of its columns the cursor is on: the
// tick, the drive or its size.
TEST_F(DriveSelectionTest, SpaceTicksTheRowAtTheCursorInEveryColumn) {
  MultiWipeUI wipe(three, nullptr);
  GtkWidget* dialog = GTK_WIDGET(wipe.window());
  gtk_widget_show(dialog);
  // Keyboard input goes to the dialog and focus to its tree view, so the Space presses reach the
  // list.
  give_keyboard_to(dialog);
  GtkTreeView* list = GTK_TREE_VIEW(widget_by_id(dialog, "treeview"));
  gtk_widget_grab_focus(GTK_WIDGET(list));
  const struct {
    int column;
    const char* row;
    const char* ticked;
  } cases[] = {{0, "1", ".x."}, {1, "1", "..."}, {1, "2", "..x"}, {2, "0", "x.x"}, {2, "2", "x.."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
    GtkTreePath* path = gtk_tree_path_new_from_string(c.row);
    // Moves the cursor to that row and column without starting an edit.
    gtk_tree_view_set_cursor(list, path, gtk_tree_view_get_column(list, c.column), FALSE);
    gtk_tree_path_free(path);
    press_key(dialog, GDK_space);
    EXPECT_EQ(shown_ticks(dialog), c.ticked);
  }
}

TEST_F(DriveSelectionTest, AnEmptyListOffersNothing) {
  const std::vector<Drive> none;
  MultiSelectUI list(none);
  GtkWidget* widget = list.build();
  // With no rows, both select buttons are off and the wipe dialog's buttonbox is insensitive.
  EXPECT_EQ(sensitivity_of(widget), (Sensitivity{false, false}));
  MultiWipeUI wipe(none, nullptr);
  EXPECT_FALSE(gtk_widget_get_sensitive(widget_by_id(GTK_WIDGET(wipe.window()), "buttonbox")));
}

TEST_F(DriveSelectionTest, HiddenDrivesAreTheTickedOnesWhenAccepted) {
  GtkWindow* parent = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // The parent is kept in `window` so TearDown destroys it; the hidden-drives dialog must be
  // transient for it.
  window = GTK_WIDGET(parent);
  HiddenDrivesUI hidden(three, parent);
  EXPECT_EQ(gtk_window_get_transient_for(hidden.window()), parent);
  hidden.set_selected(0, true);
  EXPECT_EQ(shown_ticks(GTK_WIDGET(hidden.window())), "x..");

  const struct {
    const char* answer;
    bool accepted;
  } cases[] = {{"gtk-ok", true}, {"gtk-cancel", false}, {"close", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    DialogResponder answers;
    if (std::string(c.answer) == "close")
      answers.close();
    else
      answers.then([&](GtkWindow*) { toggle_row(GTK_WIDGET(hidden.window()), "2"); })
          .click(c.answer);
    EXPECT_EQ(hidden.run(), c.accepted);
    // The first window seen during run() is the dialog itself.
    EXPECT_EQ(answers.seen().at(0).title, "Hidden Drives");
  }
  // Row 0, ticked before running, survives all three runs. Row 2, toggled once under OK and once
  // under Cancel, ends unticked, so a Cancel run leaves the ticks it changed as they are.
  EXPECT_TRUE(hidden.is_selected(0));
  EXPECT_FALSE(hidden.is_selected(2)) << "toggled twice";
}

TEST_F(DriveSelectionTest, MultiWipeAnswersTheChosenAction) {
  MultiWipeUI wipe(three, nullptr);
  GtkWidget* buttons = widget_by_id(GTK_WIDGET(wipe.window()), "buttonbox");
  // The action buttons stay insensitive until a drive is ticked.
  EXPECT_FALSE(gtk_widget_get_sensitive(buttons));
  wipe.set_selected(2, true);
  EXPECT_TRUE(gtk_widget_get_sensitive(buttons));

  const struct {
    const char* button;
    MultiWipeUI::Action action;
  } cases[] = {{"stop", MultiWipeUI::Action::Stop},
               {"pause", MultiWipeUI::Action::Pause},
               {"resume", MultiWipeUI::Action::Resume},
               {"gtk-close", MultiWipeUI::Action::None},
               {"", MultiWipeUI::Action::None}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    DialogResponder answers;
    // An empty button name stands for closing the window instead of clicking.
    if (*c.button == '\0')
      answers.close();
    else
      answers.click(c.button);
    EXPECT_EQ(wipe.run(), c.action);
  }
}

TEST_F(DriveSelectionTest, StartAsksForTheTickedDrivesWithTheirWarnings) {
  // With this option false, a drive's warning is shown in the question but does not stop the wipe.
  program_config()["wipe"]["stop at drive warning"] = false;
  MultiWipeUI wipe(three, nullptr);
  wipe.set_selected(0, true);
  wipe.set_selected(1, true);
  // Each ticked drive by name: with a wrong tick the question shows the drive it would wipe.
  const std::string question = "This operation will wipe 2 drives.\n"
                               "ST2000DM008 / ZFL1 (2.000TB)\n"
                               "A&B <1> / </span><b>x (512.0KB)\n\n"
                               "ST2000DM008 / ZFL1 is a System Drive\n\n"
                               "Are you sure you want to continue?";
  DialogResponder answers;
  // Start, then No: the question's No returns to the dialog instead of ending the run. Start, then
  // Yes ends it with Start. The four windows seen are dialog, Warning, dialog, Warning.
  answers.click("start").click("gtk-no").click("start").click("gtk-yes");
  EXPECT_EQ(wipe.run(), MultiWipeUI::Action::Start);
  ASSERT_EQ(answers.seen().size(), 4u);
  EXPECT_EQ(answers.seen()[1].title, "Warning");
  EXPECT_EQ(answers.seen()[1].text, question);
  EXPECT_EQ(answers.seen()[2].title, "Wipe Several Drives") << "No leaves the dialog open";
  // Running leaves the ticks as they were.
  EXPECT_TRUE(wipe.is_selected(0) && wipe.is_selected(1) && !wipe.is_selected(2));

  // One drive, singular; and a refusal where warnings stop wipes.
  wipe.set_selected(1, false);
  // From here on, a warning on a ticked drive refuses the wipe.
  program_config()["wipe"]["stop at drive warning"] = true;
  DialogResponder refused;
  // Start, then the Error window's Close button, which returns to the dialog; closing the dialog
  // itself then answers None.
  refused.click("start").click("gtk-close").close();
  EXPECT_EQ(wipe.run(), MultiWipeUI::Action::None);
  EXPECT_EQ(refused.seen().at(1).title, "Error");
  EXPECT_EQ(refused.seen().at(1).text,
            "ST2000DM008 / ZFL1 is a System Drive\n\nWipe is not allowed.");
  wipe.set_selected(0, false);
  // Row 2 alone has no warning, so the question says "1 drive" and holds no warning paragraph.
  wipe.set_selected(2, true);
  DialogResponder single;
  single.click("start").click("gtk-yes");
  EXPECT_EQ(wipe.run(), MultiWipeUI::Action::Start);
  EXPECT_EQ(single.seen().at(1).text,
            "This operation will wipe 1 drive.\nWDC WD10EZEX / WD-1 (1.000TB)\n\n"
            "Are you sure you want to continue?");
}

TEST_F(DriveSelectionTest, MultiWipeEditsTheDefaultWipeOptions) {
  MultiWipeUI wipe(three, nullptr);
  // choose(method) makes a DialogResponder step for the options window. The step checks the
  // window's title and that it is transient for the wipe dialog, then sets the operationMode combo
  // to `method`. The inner lambda captures `wipe` by reference, since wipe outlives the run. It
  // captures `method` by copy, since choose's parameter ends with the call.
  const auto choose = [&](int method) {
    return [&wipe, method](GtkWindow* options) {
      EXPECT_STREQ(gtk_window_get_title(options), "Wipe Options");
      EXPECT_EQ(gtk_window_get_transient_for(options), wipe.window());
      gtk_combo_box_set_active(GTK_COMBO_BOX(widget_by_id(GTK_WIDGET(options), "operationMode")),
                               method);
    };
  };
  DialogResponder answers;
  // Cancel in the options window keeps the stored mode at 0 and returns to the wipe dialog. A
  // second round with OK stores mode 5, and closing the wipe dialog then answers None.
  answers.click("options")
      .then(choose(5))
      .click("gtk-cancel")
      .then([](GtkWindow* dialog) {
        EXPECT_STREQ(gtk_window_get_title(dialog), "Wipe Several Drives") << "open again";
        EXPECT_EQ(Settings::instance().wipe_options().mode(), 0);
      })
      .click("options")
      .then(choose(5))
      .click("gtk-ok")
      .close();
  EXPECT_EQ(wipe.run(), MultiWipeUI::Action::None);
  // The mode chosen under OK is stored in the settings even though the wipe dialog's run answered
  // no action.
  EXPECT_EQ(Settings::instance().wipe_options().mode(), 5);
}
