/*
 * Checks the wipe-history window against a live MainLog: every change to the history must show at
 * once as the history's text export, and the view follows new entries only while the cursor is at
 * the end. Each test queues scripted answers on a DialogResponder before `run()`, then checks the
 * files left in the fixture's temporary folder. The window's numbered responses open save or open
 * choosers. FileSaver is also called directly to check the error boxes it shows. The history
 * object is shared, so loading a file through the window replaces the test's own history.
 */
#include "MainLogUI/MainLogUI.h"

#include "DialogResponder.h"
#include "ElevatedOperator.h"
#include "Files.h"
#include "FindWidget.h"
#include "GuiEnvironment.h"
#include "LogCapture.h"
#include "MainLoop.h"
#include "ProgramFiles.h"
#include "Screenshot.h"
#include "TempDir.h"
#include "parts/FileSaver.h"

#include <gdk/gdkkeysyms.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds an entry whose wipe fields are always the same, so entries differ only in time, model and
// serial, and the expected text can always come from the history's own `to_text()`.
MainLog::Entry entry(std::int64_t time, const std::string& model, const std::string& serial) {
  MainLog::Entry e;
  e.set_time(time);
  e.set_model(model);
  e.set_serial(serial);
  e.set_wipe_method("Forward");
  e.set_wipe_lba(0);
  e.set_wipe_sectors(2048);
  e.set_errors(0);
  return e;
}

// Each test gets its own temporary folder and captured debug output. It also gets an empty
// history, which the window under test is built on.
class MainLogUITest : public GuiTest {
protected:
  // On a failed read this records a non-fatal failure naming the path and returns empty text, so
  // the comparisons after it still run.
  std::string read(const std::string& path) {
    std::string text;
    EXPECT_TRUE(read_file(path, text)) << path;
    return text;
  }

  TempDir dir;
  LogCapture debug;
  MainLog history;
};

// The vertical scroll position of the window's text, and how far it can go.
struct Scroll {
  double value;
  double bottom;
};
// Flushes pending events first, because the adjustment's range only grows after GTK has laid out
// the new text. The text view's parent is taken as the scrolled window. `bottom` is upper minus
// page size, the largest reachable value: upper 900 and page 300 give 600.
Scroll scroll_of(GtkWidget* dialog) {
  flush_events();
  GtkWidget* view = gtk_widget_get_parent(find_widget(dialog, "textview"));
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(view));
  return {gtk_adjustment_get_value(adjustment),
          gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment)};
}

} // namespace

TEST_F(MainLogUITest, TheTextIsAlwaysTheHistorysTextExport) {
  // A null parent leaves the window without a transient parent.
  MainLogUI window(history, nullptr);
  EXPECT_EQ(window.text(), "");

  // Texts from drives and history files reach the window as they are: no markup, no escapes.
  history.add(entry(1700000000, "A&B <1>", "</span><b>x"));
  EXPECT_EQ(window.text(), history.to_text());
  EXPECT_EQ(window.text().front(), '*') << "no line feed before the first entry";
  history.add(entry(1700000600, "WDC WD10EZEX", "WD-1234"));
  EXPECT_EQ(window.text(), history.to_text());
  // -86400 is one day before the epoch, and 4294967301 lies 5 past 2^32, beyond 32-bit unsigned
  // seconds. Both must still render exactly as the export does.
  history.add(entry(-86400, "Old", "1969"));
  EXPECT_EQ(window.text(), history.to_text());

  history.assign({entry(4294967301, "Late", "2106")});
  EXPECT_EQ(window.text(), history.to_text());
  // An empty list empties the window as well, not only the history.
  history.assign({});
  EXPECT_EQ(window.text(), "");

  // Bytes that are not UTF-8 (a history file may hold any) show as replacement characters
  // instead of the entry vanishing.
  history.add(entry(0, "Bad\xff", "S"));
  EXPECT_NE(window.text().find("Bad\xef\xbf\xbd"), std::string::npos) << window.text();
}

TEST_F(MainLogUITest, ANewEntryScrollsOnlyWhileTheCursorIsAtTheEnd) {
  // Forty entries make the text taller than the window, which the first assertion below confirms.
  for (int i = 0; i < 40; ++i)
    history.add(entry(1700000000 + i, "Model", std::to_string(i)));
  MainLogUI window(history, nullptr);
  gtk_widget_show(window.window());
  Scroll opened = scroll_of(window.window());
  EXPECT_GT(opened.bottom, 0) << "the text must not fit the window for this test";
  EXPECT_DOUBLE_EQ(opened.value, opened.bottom) << "opens at the newest entry";

  // After opening, the cursor is at the end, so this entry scrolls into view and the value tracks
  // the grown bottom.
  history.add(entry(1800000000, "Model", "new"));
  Scroll followed = scroll_of(window.window());
  EXPECT_GT(followed.bottom, opened.bottom);
  EXPECT_DOUBLE_EQ(followed.value, followed.bottom);

  // The operator reads at the top: the cursor is there, and the view stays.
  GtkTextView* view = GTK_TEXT_VIEW(find_widget(window.window(), "textview"));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(buffer, &start);
  // Both the cursor and the adjustment are moved. Placing the cursor at the start is what must
  // stop the following; setting the adjustment to 0 is what is then checked to stay.
  gtk_text_buffer_place_cursor(buffer, &start);
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(
      GTK_SCROLLED_WINDOW(gtk_widget_get_parent(GTK_WIDGET(view))));
  gtk_adjustment_set_value(adjustment, 0);
  history.add(entry(1800000600, "Model", "newer"));
  Scroll kept = scroll_of(window.window());
  EXPECT_GT(kept.bottom, followed.bottom);
  EXPECT_DOUBLE_EQ(kept.value, 0);
  EXPECT_EQ(window.text(), history.to_text());
}

TEST_F(MainLogUITest, ExportsSaveAndLoadThroughTheirChoosers) {
  history.add(entry(1700000000, "Model \"1\"", "S,1"));
  history.add(entry(1700000600, "Model 2", "S2"));
  const std::string text = history.to_text();
  MainLog other;
  other.add(entry(1600000000, "Loaded", "L1"));
  // Saved beforehand so that response 4 has a valid history file to load.
  ASSERT_TRUE(other.save(dir.file("other.cfg")));

  // A real parent checks that the window is made transient for it. The parent is destroyed at the
  // end of the test.
  GtkWindow* parent = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  MainLogUI window(history, parent);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(window.window())), parent);
  DialogResponder answers;
  // The titles checked below show that responses 1 to 3 each open a "Save File" chooser and 4
  // opens an "Open File" chooser, with the wipe log shown again after each one. The files chosen
  // show the order: text export, CSV export, saved history, loaded history. The then-step sees the
  // window after the load.
  answers.respond(1)
      .choose_file(dir.file("shown.txt"))
      .respond(2)
      .choose_file(dir.file("export.csv"))
      .respond(3)
      .choose_file(dir.file("saved.cfg"))
      .respond(4)
      .choose_file(dir.file("other.cfg"))
      .then([&](GtkWindow*) { EXPECT_EQ(window.text(), other.to_text()); })
      .respond(GTK_RESPONSE_CLOSE);
  window.run();
  EXPECT_TRUE(answers.finished());
  // Closing makes `window()` return null.
  EXPECT_EQ(window.window(), nullptr);

  std::vector<std::string> titles;
  for (const auto& seen : answers.seen())
    titles.push_back(seen.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Wipe Log", "Save File", "Wipe Log", "Save File", "Wipe Log",
                                      "Save File", "Wipe Log", "Open File", "Wipe Log"}));
  EXPECT_EQ(read(dir.file("shown.txt")), text);
  MainLog saved;
  ASSERT_TRUE(saved.load(dir.file("saved.cfg")));
  EXPECT_EQ(saved.to_text(), text);
  EXPECT_EQ(read(dir.file("export.csv")), saved.to_csv());
  // The load replaced the shared history object itself, not just what the window shows.
  EXPECT_EQ(history.to_text(), other.to_text()) << "the loaded file replaced the history";

  // Closed, the window no longer follows the history.
  history.add(entry(1, "After", "close"));
  gtk_widget_destroy(GTK_WIDGET(parent));
}

// The exports land with the operator who started the program: the chooser opens in their home
// (under pkexec the home of the user who asked, not root's), and what is saved there is theirs.
TEST_F(MainLogUITest, ExportsLandWithTheOperator) {
  // Gives the home folder and the uid and gid that the exported file is checked against.
  ElevatedOperator person;
  history.add(entry(1700000000, "Model", "S1"));
  MainLogUI window(history, nullptr);
  DialogResponder answers;
  // Response 2 is the CSV export. The chooser's current folder can read null at first, so it is
  // polled in the main loop. ACCEPT then saves under the offered default name, which is
  // WipeLog.csv in that home.
  answers.respond(2)
      .then([&](GtkWindow* chooser) {
        gchar* folder = nullptr;
        run_loop([&] {
          g_free(folder);
          folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
          return folder != nullptr;
        });
        EXPECT_STREQ(folder, person.home().c_str());
        g_free(folder);
      })
      .respond(GTK_RESPONSE_ACCEPT)
      .respond(GTK_RESPONSE_CLOSE);
  window.run();
  EXPECT_TRUE(answers.finished());
  const std::string saved = person.home() + "/WipeLog.csv";
  EXPECT_EQ(read(saved), history.to_csv());
  struct stat status {};
  ASSERT_EQ(::stat(saved.c_str(), &status), 0);
  // Ownership is only checked when running as root, since only then could the file be given to
  // another user.
  if (geteuid() == 0) {
    EXPECT_EQ(status.st_uid, person.uid());
    EXPECT_EQ(status.st_gid, person.gid());
  }
}

// In German the wipe log speaks German throughout: each method's name in the operator's language,
// whichever language the program spoke when the wipe was recorded (a name that no method has
// stays as it was), and the exports offered under German names.
TEST_F(MainLogUITest, TheWipeLogSpeaksTheOperatorsLanguage) {
  // setlocale returns null when the locale is not installed, and the test is then skipped rather
  // than failed.
  if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (./dev deps installs it)";
  g_setenv("LANGUAGE", "de", TRUE);
  // The destructor restores C.UTF-8 and unsets LANGUAGE on every way out of the test, including
  // fatal assertions, so later tests run in English.
  struct English {
    ~English() {
      setlocale(LC_ALL, "C.UTF-8");
      g_unsetenv("LANGUAGE");
    }
  } afterwards;
  // English and German names of a known method both show as the German name. A case variant such
  // as "forward" and an unknown name both stay unchanged.
  const struct {
    const char* recorded;
    const char* shown;
  } methods[] = {{"Forward", "Vorwärts"},
                 {"Vorwärts", "Vorwärts"},
                 {"Reverse", "Rückwärts"},
                 {"Gutmann", "Gutmann"},
                 {"DoD 5220.22-M (E)", "DoD 5220.22-M (E)"},
                 {"forward", "forward"},
                 {"Mein Verfahren", "Mein Verfahren"}};
  for (const auto& method : methods) {
    MainLog::Entry recorded = entry(1700000000, "Model", "S");
    recorded.set_wipe_method(method.recorded);
    history.add(recorded);
  }
  ElevatedOperator person;
  MainLogUI window(history, nullptr);
  std::vector<std::string> shown;
  const std::string text = window.text();
  const std::string label = "LÖSCHVERFAHREN: ";
  // Takes the text after each label up to the line's end. "LÖSCHVERFAHREN: Vorwärts\n" yields
  // "Vorwärts". Searching from `at + 1` moves past the label just found.
  for (auto at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
    shown.push_back(text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
  ASSERT_EQ(shown.size(), std::size(methods)) << text;
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(shown[i], methods[i].shown) << methods[i].recorded;

  // Both exports, each under the name it is offered under.
  DialogResponder answers;
  // Responses 1 and 2 are each accepted under the chooser's default name, so the file names found
  // below are the translated names offered.
  for (const int exported : {1, 2})
    answers.respond(exported).respond(GTK_RESPONSE_ACCEPT);
  answers.respond(GTK_RESPONSE_CLOSE);
  window.run();
  EXPECT_TRUE(answers.finished());
  EXPECT_EQ(read(person.home() + "/Löschprotokoll.txt"), text);
  EXPECT_EQ(read(person.home() + "/Löschprotokoll.csv"), history.to_csv());
}

// Clear asks first, No being the default; only Yes empties the history, and no file is touched.
TEST_F(MainLogUITest, ClearAsksThenEmptiesTheHistoryButNoFile) {
  history.add(entry(1700000000, "Model", "S"));
  history.add(entry(1700000600, "Model", "T"));
  // The saved file is compared afterwards to show that clearing never writes it.
  ASSERT_TRUE(history.save(dir.file("WipeLog.cfg")));
  const std::string before = read(dir.file("WipeLog.cfg"));
  const std::string text = history.to_text();
  const struct {
    const char* answer;
    bool cleared;
  } cases[] = {{"no", false}, {"return", false}, {"escape", false}, {"yes", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    MainLogUI window(history, nullptr);
    DialogResponder answers;
    // Response 5 asks the question. The seen windows are the wipe log, the question, then the wipe
    // log again, hence three.
    answers.respond(5);
    const std::string answer = c.answer;
    if (answer == "return")
      answers.key(GDK_Return);
    else if (answer == "escape")
      answers.key(GDK_Escape);
    else
      answers.click("gtk-" + answer);
    answers.then([&](GtkWindow*) { EXPECT_EQ(window.text(), c.cleared ? "" : text); }).close();
    window.run();
    ASSERT_EQ(answers.seen().size(), 3u);
    EXPECT_EQ(answers.seen()[1].title, "Question");
    EXPECT_EQ(answers.seen()[1].text,
              "Clear the wipe history?\n\nIts 2 wipe records will be erased.");
    EXPECT_EQ(history.entries().size(), c.cleared ? 0u : 2u);
    EXPECT_EQ(read(dir.file("WipeLog.cfg")), before);
  }

  // With nothing to lose there is nothing to ask.
  MainLogUI window(history, nullptr);
  DialogResponder answers;
  answers.respond(5).close();
  window.run();
  EXPECT_EQ(answers.seen().size(), 2u);
}

TEST_F(MainLogUITest, FilesThatFailKeepTheChooserOpenAndTheHistory) {
  history.add(entry(1700000000, "Model", "S"));
  const std::string text = history.to_text();
  // A single "{" is unparsable.
  write_file(dir.file("not a history.cfg"), "{", 1);

  MainLogUI window(history, nullptr);
  DialogResponder answers;
  // The failed load shows an error box over the chooser. After that box closes, the chooser stays
  // open and is cancelled. The text export's chooser is cancelled too, making seven windows in
  // all: log, open, error, open, log, save, log.
  answers.respond(4)
      .choose_file(dir.file("not a history.cfg"))
      .click("gtk-close")
      .respond(GTK_RESPONSE_CANCEL)
      .respond(1)
      .respond(GTK_RESPONSE_CANCEL)
      .close();
  window.run();
  ASSERT_EQ(answers.seen().size(), 7u);
  EXPECT_EQ(answers.seen()[2].title, "Error");
  EXPECT_EQ(answers.seen()[2].text, "Cannot load file\n" + dir.file("not a history.cfg"));
  EXPECT_EQ(answers.seen()[3].title, "Open File") << "the chooser stays for another choice";
  EXPECT_EQ(history.to_text(), text);
  // Only the unparsable file remains in the folder, so the cancelled export created nothing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "a cancelled export writes nothing";
}

TEST_F(MainLogUITest, AFileThatCannotBeWrittenIsNamedAsItIs) {
  GtkWidget* chooser = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(chooser);
  // The folder name holds markup characters and does not exist. The message must show it
  // literally, with the ENOENT reason.
  const std::string path = dir.file("<b>A&B</b>") + "/WipeLog.txt"; // no such folder
  FileSaver saver("WipeLog.txt", "text", nullptr);
  DialogResponder answers;
  answers
      .then([&](GtkWindow* box) {
        // The error box must be transient for the chooser passed to `accept`.
        EXPECT_EQ(gtk_window_get_transient_for(box), GTK_WINDOW(chooser));
      })
      .click("gtk-close");
  EXPECT_FALSE(saver.accept(GTK_WINDOW(chooser), path.c_str()));
  ASSERT_EQ(answers.seen().size(), 1u);
  EXPECT_EQ(answers.seen()[0].text,
            "Cannot save file\n" + path + "\n\nReason: " + g_strerror(ENOENT) + ".");
  gtk_widget_destroy(chooser);
}

// An export onto the program's own wipe log, by its name or by a link to its folder, would
// replace the history: it is refused, and the box says why. A picture of the box is kept.
TEST_F(MainLogUITest, AnExportOntoTheProgramsWipeLogIsRefused) {
  // Made canonical so the registered path matches the path the saver reports, even if the
  // temporary folder lies behind a link.
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  const std::string history = folder + "/WipeLog.cfg";
  ASSERT_TRUE(write_file(history, "[\n]", 3));
  // Registers the file as the program's history, which is what the saver checks a target against.
  ProgramFiles::instance().add(GuardedFile::in_folder(folder, "WipeLog.cfg"), ProgramFile::History);
  TempDir other;
  std::filesystem::create_directory_symlink(folder, other.file("program"));
  // Both the direct path and the path through the linked folder are refused. Each message names
  // the canonical history path as the reason.
  for (const std::string& path : {history, other.file("program") + "/WipeLog.cfg"}) {
    SCOPED_TRACE(path);
    FileSaver saver("WipeLog.txt", "text", nullptr);
    DialogResponder answers;
    answers.then([](GtkWindow* box) { save_screenshot(GTK_WIDGET(box), "FileSaver-own-file"); })
        .click("gtk-close");
    EXPECT_FALSE(saver.accept(nullptr, path.c_str()));
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, "Cannot save file\n" + path +
                                          "\n\nReason: it is the program's wipe log " + history +
                                          ".");
    std::string text;
    ASSERT_TRUE(read_file(history, text));
    // The history file keeps its content after each refusal.
    EXPECT_EQ(text, "[\n]");
  }
}

// A history file of the wrong shape is one that cannot be loaded, as an unparsable one is:
// said over the chooser, and the history shown stays.
TEST_F(MainLogUITest, AHistoryFileOfTheWrongShapeCannotBeLoaded) {
  history.add(entry(1700000000, "Model", "S"));
  const std::string text = history.to_text();
  // Valid JSON, but not the shape of a history. Five windows follow: log, open, error, open, log.
  write_file(dir.file("list.cfg"), "{\"a\":1}", 7);
  MainLogUI window(history, nullptr);
  DialogResponder answers;
  answers.respond(4)
      .choose_file(dir.file("list.cfg"))
      .click("gtk-close")
      .respond(GTK_RESPONSE_CANCEL)
      .close();
  window.run();
  ASSERT_EQ(answers.seen().size(), 5u);
  EXPECT_EQ(answers.seen()[2].text, "Cannot load file\n" + dir.file("list.cfg"));
  EXPECT_EQ(history.to_text(), text);
}
