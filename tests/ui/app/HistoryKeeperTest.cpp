// The wipe history kept in its file while the program runs: a failed save told once, with its
// reason, until a save succeeds again; finished wipes that the file lacks kept at quit and at
// the end (saved again, saved as another file, or given up by the operator); and the program
// ended by the system (SIGTERM, SIGHUP) as a quit ends it, with its open dialogs answered and
// the history saved.
#include "app/HistoryKeeper.h"

#include "DialogResponder.h"
#include "FakeEngine.h"
#include "Files.h"
#include "HistoryFile.h"
#include "LogCapture.h"
#include "MainLoop.h"
#include "Screenshot.h"
#include "TempDir.h"
#include "TestMachine.h"
#include "TopUIFixture.h"
#include "WipeModel.h"
#include "app/EndOnRequest.h"
#include "app/EndRequests.h"
#include "gtk/MessageBox.h"

#include <gdk/gdkkeysyms.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

MainLog::Entry wiped(const std::string& serial) {
  MainLog::Entry entry;
  entry.set_time(1700000000);
  entry.set_model("Model");
  entry.set_serial(serial);
  entry.set_wipe_method("Forward");
  entry.set_wipe_sectors(2048);
  return entry;
}

// What the file holds now; "" when there is none.
std::string file_text(const std::string& path) {
  std::string text;
  read_file(path, text);
  return text;
}

// Lets every idle callback and timer that is due run.
void turn_the_loop() {
  run_loop([] { return false; }, 50 * 1000);
}

// While it lives, no file of the process grows beyond nothing, as on a full disk: every save
// fails, whatever stands at its name and whoever runs the test.
class NoRoomForFiles {
public:
  NoRoomForFiles() {
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit none = before;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    signalled = signal(SIGXFSZ, SIG_IGN);
  }
  ~NoRoomForFiles() {
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, signalled);
  }
  NoRoomForFiles(const NoRoomForFiles&) = delete;
  NoRoomForFiles& operator=(const NoRoomForFiles&) = delete;

private:
  rlimit before{};
  sighandler_t signalled = SIG_DFL;
};

// Lets the main loop run until `answers` has answered `count` dialogs: the box of a failed save
// opens from an idle callback, which a busy loop (a window just shown, a loaded machine) holds
// back a while.
void wait_for_answers(const DialogResponder& answers, std::size_t count) {
  run_loop([&] { return answers.seen().size() >= count; }, 20 * G_USEC_PER_SEC);
}

using HistoryKeeperTest = TopUIFixture;

// A small tmpfs of the test's own, root's alone, on a folder of its own: a disk that a test
// fills and makes room on again. Mounting takes root; where it cannot be mounted, `why` says so.
class SmallDisk {
public:
  SmallDisk() {
    if (mount("cvw-test", point.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=256k,mode=0755") == 0)
      mounted = true;
    else
      why = std::string("cannot mount a tmpfs here: ") + g_strerror(errno);
  }
  ~SmallDisk() {
    if (mounted && umount2(point.path().c_str(), 0) != 0)
      umount2(point.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  std::string path() const { return point.path().string(); }
  std::string file(const std::string& name) const { return point.file(name); }

  // A file of its own takes every byte that is left.
  void fill() const {
    const int fd = open(file("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0) << g_strerror(errno);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const int error = errno;
    close(fd);
    ASSERT_EQ(error, ENOSPC);
  }
  void make_room() const { std::filesystem::remove(file("filler")); }

  bool mounted = false;
  std::string why;

private:
  TempDir point;
};

// The serials of the records in the history file that a start of the program in `folder`
// loads; empty when it loads none.
std::vector<std::string> loaded_at_start(const std::string& folder) {
  MainLog next;
  HistoryFile file(folder);
  std::string keptAs;
  if (next.load_for_start(file, keptAs) != MainLog::StartLoad::Loaded)
    return {};
  std::vector<std::string> serials;
  for (const MainLog::Entry& entry : next.entries())
    serials.push_back(entry.serial());
  return serials;
}

const std::string plain_question = "Do you want to quit the program?";

// What the quit question adds while `count` finished wipes are missing from the file.
std::string unsaved_line(int count) {
  return count == 1
             ? "1 finished wipe is not recorded in the wipe log yet."
             : std::to_string(count) + " finished wipes are not recorded in the wipe log yet.";
}

// The question about `count` unsaved wipes of the wipe log `path` that cannot be saved `why`.
std::string unsaved_question(int count, const std::string& path, const std::string& why) {
  return (count == 1
              ? "1 finished wipe is not recorded in the wipe log "
              : std::to_string(count) + " finished wipes are not recorded in the wipe log ") +
         path + ": " + why + ".\n\nQuitting now loses " + (count == 1 ? "it" : "them") +
         " from the wipe log. Try the save again, or save the wipe log as a file of your choice.";
}

} // namespace

TEST_F(HistoryKeeperTest, AFailedSaveIsToldOnceUntilASaveSucceeds) {
  MainLog history;
  const std::string path = dir.file("WipeLog.cfg");
  const std::string told = "The wipe log cannot be saved to " + path + ": " + g_strerror(EFBIG) +
                           ".\n\nThe finished wipes are kept in memory and saved again after the "
                           "next wipe and when the program ends.";
  HistoryKeeper keeper(history, GuardedFile::in_folder(dir.path(), "WipeLog.cfg"),
                       GTK_WINDOW(window));
  LogCapture log;
  DialogResponder answers;
  answers.click("close").click("close");

  // Three wipes, one box.
  {
    const NoRoomForFiles full;
    for (const char* serial : {"1", "2", "3"}) {
      history.add(wiped(serial));
      turn_the_loop();
    }
  }
  ASSERT_EQ(answers.seen().size(), 1u);
  EXPECT_EQ(answers.seen()[0].text, told);
  EXPECT_FALSE(std::filesystem::exists(path));

  // Saved again: the file holds every wipe at once.
  history.add(wiped("4"));
  turn_the_loop();
  EXPECT_NE(file_text(path).find("\"serial\":\"4\""), std::string::npos);
  EXPECT_NE(file_text(path).find("\"serial\":\"1\""), std::string::npos);
  EXPECT_EQ(answers.seen().size(), 1u);

  // A new failure after a success is told again.
  {
    const NoRoomForFiles full;
    history.add(wiped("5"));
    history.add(wiped("6"));
    turn_the_loop();
  }
  ASSERT_EQ(answers.seen().size(), 2u);
  EXPECT_EQ(answers.seen()[1].text, told);
  EXPECT_EQ(file_text(path).find("\"serial\":\"5\""), std::string::npos);
}

// The program folder's disk is full at the first save. The box names the reason; at quit the
// question says how many wipes the file lacks, and the operator keeps them: saved again once
// room is made, or saved as a file of their choice that an administrator puts in place. Either
// way the record is in a history of root's that the next start loads.
TEST_F(HistoryKeeperTest, AFullDiskLosesNoFinishedWipe) {
  SmallDisk disk;
  if (!disk.mounted)
    GTEST_SKIP() << disk.why;
  make(table_drives(1));
  const std::string path = disk.file("WipeLog.cfg");
  const std::string full = g_strerror(ENOSPC);
  MainLog history;
  HistoryKeeper keeper(history, HistoryFile(disk.path()), GTK_WINDOW(window));
  top->keep_history_with(&keeper);
  LogCapture log;

  // Saved again once there is room.
  disk.fill();
  {
    DialogResponder told;
    told.click("close");
    history.add(wiped("1"));
    wait_for_answers(told, 1);
    ASSERT_EQ(told.seen().size(), 1u);
    EXPECT_EQ(told.seen()[0].text, "The wipe log cannot be saved to " + path + ": " + full +
                                       ".\n\nThe finished wipes are kept in memory and saved "
                                       "again after the next wipe and when the program ends.");
  }
  {
    DialogResponder answers;
    answers.click("gtk-yes")
        .click("retry") // the disk is still full: asked again
        .then([&](GtkWindow*) { disk.make_room(); })
        .click("retry");
    EXPECT_TRUE(top->quit());
    ASSERT_EQ(answers.seen().size(), 3u);
    EXPECT_EQ(answers.seen()[0].text, plain_question + "\n\n" + unsaved_line(1));
    EXPECT_EQ(answers.seen()[1].text, unsaved_question(1, path, full));
    EXPECT_EQ(answers.seen()[2].text, answers.seen()[1].text);
  }
  {
    DialogResponder none;
    EXPECT_TRUE(keeper.save_at_exit(true));
    turn_the_loop();
    EXPECT_TRUE(none.seen().empty());
  }
  EXPECT_EQ(loaded_at_start(disk.path()), std::vector<std::string>{"1"});
  struct stat file {};
  ASSERT_EQ(stat(path.c_str(), &file), 0);
  EXPECT_EQ(file.st_uid, 0u);

  // Saved as a file of the operator's choice, while the disk stays full to the end.
  disk.fill();
  const std::string kept = dir.file("kept.cfg");
  {
    DialogResponder told;
    told.click("close");
    history.add(wiped("2"));
    wait_for_answers(told, 1);
  }
  {
    DialogResponder answers;
    answers.click("gtk-yes").click("save-as").choose_file(kept);
    EXPECT_TRUE(top->quit());
    ASSERT_EQ(answers.seen().size(), 3u);
    EXPECT_EQ(answers.seen()[1].text, unsaved_question(1, path, full));
  }
  {
    DialogResponder none;
    EXPECT_FALSE(keeper.save_at_exit(true));
    turn_the_loop();
    EXPECT_TRUE(none.seen().empty());
  }
  EXPECT_EQ(loaded_at_start(disk.path()), std::vector<std::string>{"1"});
  disk.make_room();
  std::filesystem::copy_file(kept, path, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(loaded_at_start(disk.path()), (std::vector<std::string>{"1", "2"}));
}

// The quit question's answers while a wipe is missing from the file (a folder stands at its
// name, which no save replaces): what becomes of the program and of the record.
TEST_F(HistoryKeeperTest, TheQuitQuestionKeepsUnsavedWipes) {
  const std::string cannot = g_strerror(EISDIR);
  struct Case {
    const char* name;
    bool wiped;
    std::function<void(DialogResponder&, const std::string& folder, const std::string& kept)>
        answer;
    bool quits;
    int questions; // the dialogs seen
    std::vector<std::string> inFile;
    std::vector<std::string> inKept; // in the file saved as
  };
  const Case cases[] = {
      {"retry, once the folder is gone",
       true,
       [](DialogResponder& a, const std::string& folder, const std::string&) {
         a.click("gtk-yes").click("retry").then(
             [folder](GtkWindow*) { std::filesystem::remove(folder); });
         a.click("retry");
       },
       true,
       3,
       {"1"},
       {}},
      {"save as",
       true,
       [](DialogResponder& a, const std::string&, const std::string& kept) {
         a.click("gtk-yes").click("save-as").choose_file(kept);
       },
       true,
       3,
       {},
       {"1"}},
      {"quit anyway",
       true,
       [](DialogResponder& a, const std::string&, const std::string&) {
         a.click("gtk-yes").click("quit-anyway");
       },
       true,
       2,
       {},
       {}},
      {"cancel",
       true,
       [](DialogResponder& a, const std::string&, const std::string&) {
         a.click("gtk-yes").click("cancel");
       },
       false,
       2,
       {},
       {}},
      {"escape",
       true,
       [](DialogResponder& a, const std::string&, const std::string&) {
         a.click("gtk-yes").key(GDK_Escape);
       },
       false,
       2,
       {},
       {}},
      {"save as given up",
       true,
       [](DialogResponder& a, const std::string&, const std::string&) {
         a.click("gtk-yes").click("save-as").respond(GTK_RESPONSE_CANCEL).click("cancel");
       },
       false,
       4,
       {},
       {}},
      {"no wipe",
       false,
       [](DialogResponder& a, const std::string&, const std::string&) { a.click("gtk-yes"); },
       true,
       1,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string path = folder.file("WipeLog.cfg");
    const std::string kept = folder.file("kept.cfg");
    std::filesystem::create_directory(path);
    top.reset();
    make(table_drives(1));
    MainLog history;
    HistoryKeeper keeper(history, GuardedFile::in_folder(folder.path(), "WipeLog.cfg"),
                         GTK_WINDOW(window));
    top->keep_history_with(&keeper);
    LogCapture log;
    if (c.wiped) {
      DialogResponder told;
      told.click("close");
      history.add(wiped("1"));
      wait_for_answers(told, 1);
    }
    {
      DialogResponder answers;
      c.answer(answers, path, kept);
      EXPECT_EQ(top->quit(), c.quits);
      ASSERT_EQ(answers.seen().size(), static_cast<std::size_t>(c.questions));
      EXPECT_EQ(answers.seen()[0].text,
                plain_question + (c.wiped ? "\n\n" + unsaved_line(1) : std::string()));
      if (c.questions > 1) {
        EXPECT_EQ(answers.seen()[1].text, unsaved_question(1, path, cannot));
      }
    }
    // Nothing is dropped while the program stays; nothing more is asked at the end once the
    // operator has answered, nor when there was nothing to answer.
    EXPECT_EQ(history.entries().size(), c.wiped ? 1u : 0u);
    if (c.quits) {
      DialogResponder none;
      keeper.save_at_exit(true);
      turn_the_loop();
      EXPECT_TRUE(none.seen().empty());
    }
    const auto serials = [](const std::string& file) {
      MainLog read;
      std::vector<std::string> found;
      if (read.load(file))
        for (const MainLog::Entry& entry : read.entries())
          found.push_back(entry.serial());
      return found;
    };
    EXPECT_EQ(serials(path), c.inFile);
    EXPECT_EQ(serials(kept), c.inKept);
  }
}

// At the end the history is saved once more. Wipes that its file still lacks and that nobody
// was asked about (they finished after the quit question) are asked about then, with no way
// back into the program; when the system ended the program nobody is there to answer.
TEST_F(HistoryKeeperTest, TheEndAsksOnlyAboutWipesNobodyAnswered) {
  MainLog history;
  const std::string path = dir.file("WipeLog.cfg");
  std::filesystem::create_directory(path);
  HistoryKeeper keeper(history, GuardedFile::in_folder(dir.path(), "WipeLog.cfg"),
                       GTK_WINDOW(window));
  LogCapture log;
  history.add(wiped("1")); // its box waits for the main loop, which does not run again
  {
    DialogResponder answers;
    answers.click("quit-anyway");
    EXPECT_FALSE(keeper.save_at_exit(true));
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, unsaved_question(1, path, g_strerror(EISDIR)));
  }
  {
    // Answered: not asked again.
    DialogResponder none;
    EXPECT_FALSE(keeper.save_at_exit(true));
    turn_the_loop();
    EXPECT_TRUE(none.seen().empty());
  }
  history.add(wiped("2"));
  turn_the_loop();
  {
    // Nobody may be there to answer: no box.
    DialogResponder none;
    EXPECT_FALSE(keeper.save_at_exit(false));
    turn_the_loop();
    EXPECT_TRUE(none.seen().empty());
  }
  {
    DialogResponder answers;
    answers
        .then([&](GtkWindow* box) {
          EXPECT_EQ(find_widget(GTK_WIDGET(box), "cancel"), nullptr);
          std::filesystem::remove(path);
        })
        .click("retry");
    EXPECT_TRUE(keeper.save_at_exit(true));
    EXPECT_EQ(answers.seen().size(), 1u);
  }
  EXPECT_NE(file_text(path).find("\"serial\":\"2\""), std::string::npos);
}

// A history file that cannot be written is told at start, naming the file and why, and nothing
// is written by asking; one that can be written is not told. A refused one is told as one that
// cannot be used at all, and then never again: not when a save fails, not at the end.
TEST_F(HistoryKeeperTest, AnUnwritableFileIsToldAtStart) {
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  const std::string refusal = "it leads to /srv/share/history.cfg: another user may change the "
                              "folder /srv/share";
  const std::string cannotBeWritten = ".\n\nThe wipes finished in this session are not "
                                      "recorded in it until it can be written.";
  const std::string cannotBeUsed = ".\n\nNothing is read from it or written to it: the wipes "
                                   "finished in this session are not recorded in it.";
  const struct {
    const char* name;
    GuardedFile file;
    std::string told; // empty: it can be written
    const char* line;
  } cases[] = {
      {"a pipe", GuardedFile::in_folder(dir.path(), "pipe"),
       " cannot be written: it is not a regular file" + cannotBeWritten, "HistoryKeeper.cpp(60): "},
      {"a folder", GuardedFile::in_folder(dir.path(), "folder"),
       " cannot be written: it is not a regular file" + cannotBeWritten, "HistoryKeeper.cpp(60): "},
      {"refused", GuardedFile::refused(dir.file("WipeLog.cfg"), refusal),
       " cannot be used: " + refusal + cannotBeUsed, "HistoryKeeper.cpp(70): "},
      {"a file that can be written", GuardedFile::in_folder(dir.path(), "WipeLog.cfg"), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainLog history;
    HistoryKeeper keeper(history, c.file, GTK_WINDOW(window));
    LogCapture log;
    DialogResponder answers;
    if (!c.told.empty())
      answers.click("close");
    EXPECT_EQ(keeper.tell_if_unwritable(), c.told.empty());
    if (c.told.empty()) {
      EXPECT_TRUE(answers.seen().empty());
      EXPECT_FALSE(std::filesystem::exists(c.file.path()));
      continue;
    }
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, "The wipe log " + c.file.path() + c.told);
    EXPECT_TRUE(log.text().starts_with(c.line + c.file.path() + ": ")) << log.text();
    if (c.file.has_folder())
      continue;
    history.add(wiped("1"));
    turn_the_loop();
    EXPECT_EQ(answers.seen().size(), 1u);
    // Its wipes can still be saved as another file at the end: nothing else can be tried.
    DialogResponder atEnd;
    atEnd
        .then([](GtkWindow* box) {
          EXPECT_EQ(find_widget(GTK_WIDGET(box), "retry"), nullptr);
          EXPECT_NE(widget_by_id(GTK_WIDGET(box), "save-as"), nullptr);
        })
        .click("quit-anyway");
    EXPECT_FALSE(keeper.save_at_exit(true));
    ASSERT_EQ(atEnd.seen().size(), 1u);
    EXPECT_EQ(atEnd.seen()[0].text,
              "1 finished wipe is not recorded in the wipe log " + c.file.path() + ": " + refusal +
                  ".\n\nQuitting now loses it from the wipe log. Save the wipe log as a file of "
                  "your choice to keep it.");
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("pipe")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("WipeLog.cfg")));

  for (const auto& [name, file] :
       {std::pair{"cannot-be-written", GuardedFile::in_folder(dir.path(), "pipe")},
        std::pair{"cannot-be-used", GuardedFile::refused(dir.file("WipeLog.cfg"), refusal)}}) {
    MainLog history;
    HistoryKeeper keeper(history, file, GTK_WINDOW(window));
    DialogResponder answers;
    answers
        .then([name = std::string(name)](GtkWindow* box) {
          save_screenshot(GTK_WIDGET(box), "HistoryKeeper-" + name);
        })
        .click("close");
    keeper.tell_if_unwritable();
  }
}

// A file that someone else put in place of the history while the program ran (an edit, which
// writes a new file) is left to them: the history goes on in the program folder, and a box
// says so once, from the main loop, naming the file, what changed, and what was kept aside and
// where: the file itself in the program folder, or, where the history was a link, the link,
// the file it leads to staying where it is. Later saves go to the program folder's history
// without a word.
TEST_F(HistoryKeeperTest, AFileChangedBySomeoneElseIsLeftToThemAndTold) {
  namespace fs = std::filesystem;
  const std::string changed = " has been changed by someone else: it is not the file that the "
                              "program read or saved last.\n\n";
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked" : "in the program folder");
    TempDir program, shared;
    const std::string path = program.file("WipeLog.cfg");
    const std::string file = linked ? fs::canonical(shared.path()).string() + "/WipeLog.cfg" : path;
    ASSERT_TRUE(write_file(file, "[\n]", 3));
    if (linked)
      fs::create_symlink(file, path);
    MainLog history;
    HistoryFile historyFile(program.path());
    std::string keptAs;
    ASSERT_EQ(history.load_for_start(historyFile, keptAs), MainLog::StartLoad::Loaded);
    HistoryKeeper keeper(history, historyFile, GTK_WINDOW(window));
    LogCapture log;
    DialogResponder answers;
    answers
        .then([linked](GtkWindow* box) {
          save_screenshot(GTK_WIDGET(box),
                          linked ? "HistoryKeeper-link-kept-aside" : "HistoryKeeper-kept-aside");
        })
        .click("close");

    const std::string edited = "[{\"model\":\"EDITED\"}]";
    ASSERT_TRUE(write_file(file + ".edited", edited.data(), edited.size()));
    fs::rename(file + ".edited", file);
    history.add(wiped("1"));
    EXPECT_TRUE(answers.seen().empty());
    turn_the_loop();
    std::string aside;
    for (const auto& entry : fs::directory_iterator(program.path()))
      if (entry.path().filename().string().rfind("WipeLog.cfg.bad-", 0) == 0)
        aside = entry.path().string();
    ASSERT_FALSE(aside.empty());
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text,
              linked ? "The wipe log " + file + changed +
                           "The program leaves that file as it is. The link to it, " + path +
                           ", has been kept as " + aside + ", and the wipe log goes on at " + path +
                           ", in the program folder, with all its records."
                     : "The wipe log " + path + changed + "What stood there has been kept, as " +
                           "it was, as " + aside + ", and the wipe log goes on in a new " + path +
                           " with all its records.");
    if (linked) {
      EXPECT_EQ(file_text(file), edited);
      EXPECT_EQ(fs::read_symlink(aside), file);
    } else {
      EXPECT_EQ(file_text(aside), edited);
    }
    EXPECT_NE(file_text(path).find("\"serial\":\"1\""), std::string::npos);

    history.add(wiped("2"));
    turn_the_loop();
    EXPECT_EQ(answers.seen().size(), 1u);
    EXPECT_NE(file_text(path).find("\"serial\":\"2\""), std::string::npos);
    EXPECT_TRUE(keeper.save_at_exit(true));
    EXPECT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(file_text(linked ? file : aside), edited);
  }
}

// SIGTERM or SIGHUP while a dialog is open: the history is saved at once, the dialog is
// answered as if closed, and the main loop ends with 128 + the signal's number.
TEST_F(HistoryKeeperTest, TheSystemsRequestEndsTheProgramAsAQuitDoes) {
  for (const int request : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(request);
    top.reset();
    make(table_drives(1));
    MainLog history;
    const std::string path = dir.file("WipeLog.cfg");
    HistoryKeeper keeper(history, GuardedFile::in_folder(dir.path(), "WipeLog.cfg"),
                         GTK_WINDOW(window));
    history.add(wiped("1"));
    std::filesystem::remove(path);
    LogCapture log;
    EndRequests requests;
    EndOnRequest ending(requests, *top, &keeper);

    struct Scene {
      GtkWindow* window;
      int request;
      bool boxEnded = false;
    } scene{GTK_WINDOW(window), request};
    // A question stays open, as one may be when the system shuts down; the request comes
    // while it waits.
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto& scene = *static_cast<Scene*>(data);
          g_timeout_add(
              100,
              [](gpointer data) -> gboolean {
                raise(static_cast<Scene*>(data)->request);
                return FALSE;
              },
              data);
          gtk::message_box(gtk::MessageKind::Question, "Still here?", scene.window,
                           gtk::DefaultButton::No);
          scene.boxEnded = true;
          return FALSE;
        },
        &scene);
    EXPECT_EQ(top->run(), 128 + request);
    EXPECT_TRUE(scene.boxEnded);
    EXPECT_TRUE(ending.requested());
    EXPECT_NE(file_text(path).find("\"serial\":\"1\""), std::string::npos);
    EXPECT_NE(log.text().find("EndOnRequest.cpp(46): " + std::to_string(request) + "\n"),
              std::string::npos)
        << log.text();
  }
}

// Eight engines report their wipes done at the same moment, and the system asks the program to
// end before its main loop has read their lines: the request is served first, yet every wipe
// is in the history and in its file, since what the engines wrote is read before the end.
TEST_F(HistoryKeeperTest, WipesReportedDoneJustBeforeTheSystemsRequestAreRecorded) {
  constexpr int engines = 8;
  std::string machineText = "\"drives\": [";
  std::vector<Drive> drives;
  for (int n = 0; n < engines; ++n) {
    machineText += std::string(n > 0 ? "," : "") + "{\"number\": " + std::to_string(n) +
                   ", \"size\": 1048576, \"product\": \"WD Blue\", \"serial\": \"WX" +
                   std::to_string(n) + "\"}";
    Drive drive;
    drive.set_id("\\\\.\\PhysicalDrive" + std::to_string(n));
    drive.set_sectors(2048);
    drive.set_sector_size(512);
    drive.set_model("WD Blue");
    drive.set_serial("WX" + std::to_string(n));
    drives.push_back(drive);
  }
  TestMachine machine(machineText + "]");
  // Each engine takes its command, waits a moment (so that the test's main loop has stopped
  // before any done comes), reports done for the whole area and marks that it has.
  FakeEngine engine("send \"status\":\"ready\"\n"
                    "expect\n"
                    "send \"set_state\":\"wiping\",\"set_state_index\":0,\"status\":\"update\"\n"
                    "sleep 300\n"
                    "send \"run size\":8192,\"run time\":10,\"status\":\"done\"\n"
                    "touch done\n"
                    "expect\n");
  config::Value configuration;
  ASSERT_TRUE(configuration.parse(R"("wipe":{"command":{}})"));
  configuration.set("Driver", FakeEngine::program());
  WipeModelFactoryImpl factory(configuration);

  make(table_drives(1));
  const std::string path = dir.file("WipeLog.cfg");
  MainLog& history = MainLog::instance();
  HistoryKeeper keeper(history, GuardedFile::in_folder(dir.path(), "WipeLog.cfg"),
                       GTK_WINDOW(window));
  EndRequests requests;
  EndOnRequest ending(requests, *top, &keeper);

  std::vector<std::unique_ptr<WipeModel>> models;
  for (const Drive& drive : drives) {
    models.emplace_back(factory.create(drive));
    models.back()->set_sectors(16);
    models.back()->arm();
    ASSERT_EQ(models.back()->state(), WipeModel::State::Waiting);
    models.back()->start();
  }
  // Every engine has its command; from here on the main loop stands still.
  ASSERT_TRUE(run_loop(
      [&] {
        if (engine.pids().size() < engines)
          return false;
        for (int run = 1; run <= engines; ++run)
          if (engine.input(run).find("\"command\":\"wipe\"") == std::string::npos)
            return false;
        return true;
      },
      30 * G_USEC_PER_SEC));
  const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  for (int run = 1; run <= engines; ++run)
    while (!engine.touched("done", run) && g_get_monotonic_time() < deadline)
      g_usleep(1000);
  const std::size_t recordedBefore = history.entries().size();

  raise(SIGTERM);
  // GLib marks the request from a thread of its own; once it has, the request comes before the
  // engines' pipes at the next turn of the loop, as when the system sends it at such a moment.
  g_usleep(100 * 1000);
  EXPECT_EQ(top->run(), 128 + SIGTERM);
  EXPECT_EQ(history.entries().size(), std::size_t{engines})
      << recordedBefore << " recorded before the request";
  MainLog saved;
  ASSERT_TRUE(saved.load(path));
  EXPECT_EQ(saved.entries().size(), std::size_t{engines});
  models.clear();
  EXPECT_TRUE(run_loop([&] { return engine.all_ended(); }, 20 * G_USEC_PER_SEC));
}
