// What start-up tells of a wipe history it cannot read: the box names the file, why it cannot be
// read (the system's error text where a file call failed) and where it went, or, when it cannot
// even be kept aside, why not.
#include "app/LoadAtStart.h"

#include "DialogResponder.h"
#include "Files.h"
#include "GuiEnvironment.h"
#include "HistoryFile.h"
#include "LogCapture.h"
#include "MainLog.h"
#include "Screenshot.h"
#include "TempDir.h"

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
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
