// What start-up tells of a wipe history it cannot read: the box names the file, why it cannot be
// read (the system's error text where a file call failed) and where it went, or, when it cannot
// even be kept aside, why not; and which settings it reads at all.
#include "app/LoadAtStart.h"

#include "DialogResponder.h"
#include "Files.h"
#include "GuiEnvironment.h"
#include "HistoryFile.h"
#include "LogCapture.h"
#include "MainLog.h"
#include "Screenshot.h"
#include "Settings.h"
#include "SettingsUI/SettingsUI.h"
#include "TempDir.h"
#include "app/DesktopInit.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

using LoadAtStartTest = WindowTest;

// The path of what was kept aside in `folder`; "" when nothing was.
std::string kept_aside(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("WipeLog.cfg.bad-", 0) == 0)
      return entry.path().string();
  return "";
}

} // namespace

TEST_F(LoadAtStartTest, AHistoryThatCannotBeReadIsToldWithTheReason) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> before; // what stands there when the history is found
    std::function<void(const std::string&)> after;  // what changes before it is read
    std::string why;
  } cases[] = {
      {"of the wrong shape", [](const std::string& path) { write_file(path, "[1]", 3); }, nullptr,
       "it does not have the form of a wipe log"},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, nullptr,
       "it is not a regular file"},
      {"put there since the start", nullptr,
       [](const std::string& path) { write_file(path, "[\n]", 3); },
       "a file has been put at its name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("WipeLog.cfg");
    if (c.before)
      c.before(path);
    HistoryFile history(dir.path().string());
    if (c.after)
      c.after(path);
    LogCapture log;
    DialogResponder answers;
    answers
        .then([&c](GtkWindow* box) {
          if (std::string(c.name) == "a pipe")
            save_screenshot(GTK_WIDGET(box), "LoadAtStart-kept-aside");
        })
        .click("close");
    EXPECT_TRUE(load_history(history, GTK_WINDOW(window)));
    const std::string aside = kept_aside(dir.path().string());
    ASSERT_FALSE(aside.empty());
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, "The wipe log " + path + " cannot be read: " + c.why +
                                          ".\n\nIt has been kept as " + aside +
                                          ", and a new wipe log starts here.");
  }

  // A file that cannot even be renamed stays as it is, and both reasons are told.
  HistoryFile history("/proc/self", "status");
  LogCapture log;
  DialogResponder answers;
  answers.click("close");
  EXPECT_FALSE(load_history(history, GTK_WINDOW(window)));
  ASSERT_EQ(answers.seen().size(), 1u);
  const std::string told = answers.seen()[0].text;
  const std::string start = "The wipe log /proc/self/status cannot be read: it does not have the "
                            "form of a wipe log. It cannot be kept aside either: ";
  EXPECT_EQ(told.substr(0, start.size()), start) << told;
  const std::size_t end = told.find(".\n\nIt stays as it is: the wipes of this session are not "
                                    "added to it.");
  ASSERT_NE(end, std::string::npos) << told;
  const std::string reason = told.substr(start.size(), end - start.size());
  bool systems = false;
  for (int error = 1; error < 200 && !systems; ++error)
    systems = reason == g_strerror(error);
  EXPECT_TRUE(systems) << reason;
}

// The settings are read as root, and they choose where the history is exported after each
// wipe: settings.cfg linked out of the program folder is read only where no other user may
// change it, neither the file nor the way to it. Else the program starts on the defaults and
// writes nothing through the link: the administrator's link and the file it leads to stay as
// they are. The file of root's in a folder of root's alone is read, and saved where it is kept.
TEST_F(LoadAtStartTest, LinkedSettingsAreReadOnlyWhereNoOtherUserMayChangeThem) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give files and folders to another user (65534)";
  TempDir program;
  const std::string folder = fs::canonical(program.path()).string();
  const std::string path = folder + "/settings.cfg";
  TempDir place;
  const std::string shared = sticky_shared_folder(place);
  ASSERT_FALSE(shared.empty());
  const std::string top = fs::canonical(place.path()).string();
  const std::string rootOnly = top + "/root-only";
  const std::string theirs = top + "/theirs";
  fs::create_directory(rootOnly);
  fs::create_directory(theirs);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  const std::string victim = rootOnly + "/victim";
  ASSERT_TRUE(write_file(victim, "root's own", 10));
  // What another user would have root export the history over.
  Settings planted;
  planted.set_export_txt(victim);
  const std::string text = planted.file_text();

  const struct {
    const char* name;
    std::string target;
    uid_t owner;
    std::string refusal; // "" when the settings are read
  } cases[] = {
      {"a user's file in a sticky shared folder", shared + "/settings.cfg", 65534,
       "it leads to " + shared + "/settings.cfg: " + shared +
           "/settings.cfg belongs to another user (user ID 65534)"},
      {"a file in a user's folder", theirs + "/settings.cfg", 0,
       "it leads to " + theirs + "/settings.cfg: another user may change the folder " + theirs},
      {"a user's file in a folder of root's alone", rootOnly + "/theirs.cfg", 65534,
       "it leads to " + rootOnly + "/theirs.cfg, which belongs to another user (user ID 65534)"},
      {"root's file in a folder of root's alone", rootOnly + "/settings.cfg", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings::instance() = Settings();
    fs::remove(path);
    fs::remove(c.target);
    std::ofstream(c.target, std::ios::binary) << text;
    ASSERT_EQ(chown(c.target.c_str(), c.owner, c.owner), 0);
    fs::create_symlink(c.target, path);

    DesktopInitSteps steps;
    EXPECT_EQ(steps.load_settings(folder, path), c.refusal.empty());
    EXPECT_EQ(Settings::instance().export_txt(), c.refusal.empty() ? victim : "");
    EXPECT_EQ(steps.settings_refusal(), c.refusal);

    // What start-up tells, then the save that the first run offers.
    DialogResponder answers;
    if (!c.refusal.empty())
      answers
          .then([&c](GtkWindow* box) {
            if (c.owner != 0 && c.target.find("/shared/") != std::string::npos)
              save_screenshot(GTK_WIDGET(box), "LoadAtStart-settings-refused");
          })
          .click("gtk-close");
    answers.click("gtk-yes");
    if (!c.refusal.empty())
      answers.click("gtk-close");
    tell_unusable_settings(steps.unusable_settings(), steps.settings_refusal(), GTK_WINDOW(window));
    Settings::instance().set_export_txt("");
    offer_to_save_settings(Settings::instance(), GTK_WINDOW(window));
    if (!c.refusal.empty()) {
      ASSERT_EQ(answers.seen().size(), 3u);
      EXPECT_EQ(answers.seen()[0].text,
                "The settings " + path + " cannot be used: " + c.refusal +
                    ".\n\nThe program starts with the default settings. Nothing is read from "
                    "that file or saved to it while the program runs.");
      EXPECT_EQ(answers.seen()[2].text,
                "Cannot save settings file\n" + path + "\n\nReason: " + c.refusal + ".");
    }
    EXPECT_TRUE(fs::is_symlink(path));
    struct stat status {};
    ASSERT_EQ(lstat(c.target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.owner);
    Settings stored;
    ASSERT_TRUE(stored.load(c.target.c_str()));
    EXPECT_EQ(stored.export_txt(), c.refusal.empty() ? "" : victim);
  }
  std::string left;
  ASSERT_TRUE(read_file(victim, left));
  EXPECT_EQ(left, "root's own");
}

// A link whose file the program may not keep up to date (another user took its lock, say) is
// kept aside at start, and the box says which is which: the file the link led to, left as it
// is, and the link, kept aside in the program folder, where the wipe log goes on with the
// records read from that file.
TEST_F(LoadAtStartTest, ALinkSetAsideIsToldWithTheReason) {
  TempDir program, shared;
  const std::string path = program.file("WipeLog.cfg");
  const std::string file = fs::canonical(shared.path()).string() + "/WipeLog.cfg";
  MainLog::Entry entry;
  entry.set_model("SHARED");
  MainLog earlier;
  earlier.add(entry);
  ASSERT_TRUE(earlier.save(file));
  fs::create_symlink(file, path);
  HistoryFile history(program.path().string());
  const std::string why = "the lock " + file + ".lock belongs to another user (user ID 65534)";
  history.set_aside(why);
  LogCapture log;
  DialogResponder answers;
  answers
      .then([](GtkWindow* box) { save_screenshot(GTK_WIDGET(box), "LoadAtStart-link-kept-aside"); })
      .click("close");
  EXPECT_TRUE(load_history(history, GTK_WINDOW(window)));
  const std::string aside = kept_aside(program.path().string());
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(fs::read_symlink(aside), file);
  ASSERT_EQ(answers.seen().size(), 1u);
  EXPECT_EQ(answers.seen()[0].text,
            "The wipe log " + file + " cannot be kept up to date: " + why +
                ".\n\nThe program leaves that file as it is. The link to it, " + path +
                ", has been kept as " + aside + ", and the wipe log goes on at " + path +
                ", in the program folder.");
  ASSERT_EQ(MainLog::instance().entries().size(), 1u);
  EXPECT_EQ(MainLog::instance().entries()[0].model(), "SHARED");
  MainLog saved;
  ASSERT_TRUE(saved.load(path));
  EXPECT_EQ(saved.entries().size(), 1u);
}
