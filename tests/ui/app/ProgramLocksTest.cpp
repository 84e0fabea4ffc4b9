// The program's locks, and the files they keep for it: while it runs, nothing written for the
// operator (an export, a saved log, a picture) lands on its configuration, its settings, its
// wipe history or a lock, nor anywhere in its folder, by whatever name or way it is named; the
// settings alone are saved where they are kept. (How the locks keep a second program out is tested
// on the program itself, in StartUpTest.)
#include "app/ProgramLocks.h"

#include "Files.h"
#include "GuiEnvironment.h"
#include "ProgramConfig.h"
#include "Settings.h"
#include "TempDir.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string text_of(const std::string& path) {
  std::string text;
  read_file(path, text);
  return text;
}

using ProgramLocksTest = GuiTest;

} // namespace

TEST_F(ProgramLocksTest, NothingWrittenForTheOperatorLandsOnTheProgramsOwnFiles) {
  program_config()["Program Name"] = "Corvana Wipe";
  TempDir dir, shared;
  const std::string folder = fs::canonical(dir.path()).string();
  const std::string elsewhere = fs::canonical(shared.path()).string();
  // The configuration, the settings and the history, each linked to a file elsewhere.
  for (const char* name : {"wipedesk.cfg", "settings.cfg", "WipeLog.cfg"}) {
    std::ofstream(elsewhere + "/" + name) << "own";
    fs::create_symlink(elsewhere + "/" + name, folder + "/" + name);
  }
  fs::create_directory_symlink(folder, elsewhere + "/to the program");
  // The program's own programs and data files, and a link to one of them elsewhere, as an
  // install puts into its bin folder.
  for (const char* name : {"wipedesk", "cvwdrv", "lib/WipeUI/WipeUI.ui"}) {
    fs::create_directories(fs::path(folder + "/" + name).parent_path());
    std::ofstream(folder + "/" + name) << "program";
  }
  fs::create_symlink(folder + "/wipedesk", elsewhere + "/wipedesk");

  list_program_files(folder + "/wipedesk.cfg");
  HistoryFile history(folder);
  const ProgramLocks locks(folder + "/wipedesk.cfg", history);
  ASSERT_TRUE(locks.held()) << locks.refusal();

  const struct {
    const char* name;
    std::string path;
    std::string why;
  } cases[] = {
      {"the configuration", folder + "/wipedesk.cfg",
       "it is the program's configuration " + folder + "/wipedesk.cfg"},
      {"the file the configuration leads to", elsewhere + "/wipedesk.cfg",
       "it is the program's configuration " + elsewhere + "/wipedesk.cfg"},
      {"the settings", folder + "/settings.cfg",
       "it is the program's settings file " + folder + "/settings.cfg"},
      {"the file the settings lead to", elsewhere + "/settings.cfg",
       "it is the program's settings file " + elsewhere + "/settings.cfg"},
      {"the wipe log's link", folder + "/WipeLog.cfg",
       "it is the program's wipe log " + folder + "/WipeLog.cfg"},
      {"the file the wipe log leads to", elsewhere + "/WipeLog.cfg",
       "it is the program's wipe log " + elsewhere + "/WipeLog.cfg"},
      {"the program folder's lock", folder + "/wipedesk.lock",
       "it is the program's lock " + folder + "/wipedesk.lock"},
      {"the lock beside the link", folder + "/WipeLog.cfg.lock",
       "it is the program's lock " + folder + "/WipeLog.cfg.lock"},
      {"the lock beside the file", elsewhere + "/WipeLog.cfg.lock",
       "it is the program's lock " + elsewhere + "/WipeLog.cfg.lock"},
      {"the settings by another way", elsewhere + "/to the program/settings.cfg",
       "it is the program's settings file " + folder + "/settings.cfg"},
      {"the program", folder + "/wipedesk", "it is in the program's folder " + folder},
      {"the engine", folder + "/cvwdrv", "it is in the program's folder " + folder},
      {"a data file", folder + "/lib/WipeUI/WipeUI.ui", "it is in the program's folder " + folder},
      {"a new file there", folder + "/WipeLog.txt", "it is in the program's folder " + folder},
      {"the engine by another way", elsewhere + "/to the program/cvwdrv",
       "it is in the program's folder " + folder},
      {"a link to the program", elsewhere + "/wipedesk",
       "it leads into the program's folder " + folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = text_of(c.path);
    std::string why;
    EXPECT_FALSE(write_file(c.path, "export", 6, why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(text_of(c.path), before);
  }
  for (const char* name : {"wipedesk.cfg", "settings.cfg", "WipeLog.cfg"})
    EXPECT_TRUE(fs::is_symlink(folder + "/" + name)) << name;
  EXPECT_TRUE(fs::is_symlink(elsewhere + "/wipedesk"));
  EXPECT_FALSE(fs::exists(folder + "/WipeLog.txt"));

  // The settings are saved where they are kept, and an export outside the program's folder is
  // written.
  std::string why;
  EXPECT_TRUE(Settings().save((elsewhere + "/settings.cfg").c_str(), why)) << why;
  EXPECT_NE(text_of(elsewhere + "/settings.cfg"), "own");
  EXPECT_TRUE(Settings().save((folder + "/settings.cfg").c_str(), why)) << why;
  EXPECT_NE(text_of(folder + "/settings.cfg"), "own");
  EXPECT_TRUE(write_file(elsewhere + "/WipeLog.txt", "export", 6, why)) << why;
}

// The history's lock, and the removal of what a save cut short left, go beside the file a link
// leads to only where that is a file or nothing yet: beside a device, a folder or a pipe (in a
// folder that is not the program's, as /dev) nothing is made and nothing removed. The lock
// beside the link itself, in the program folder, is held either way.
TEST_F(ProgramLocksTest, NothingIsMadeOrRemovedBesideWhatIsNoFile) {
  program_config()["Program Name"] = "Corvana Wipe";
  const struct {
    const char* name;
    std::function<void(const std::string&)> make; // null: nothing stands there
    bool beside;                                  // locked and cleaned beside it
  } cases[] = {
      {"a file", [](const std::string& path) { std::ofstream(path) << "[\n]"; }, true},
      {"nothing yet", nullptr, true},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
      {"a folder", [](const std::string& path) { fs::create_directory(path); }, false},
      {"a device",
       [](const std::string& path) {
         if (geteuid() == 0)
           ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
         else
           ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); // only root makes devices
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, shared;
    const std::string folder = fs::canonical(dir.path()).string();
    const std::string elsewhere = fs::canonical(shared.path()).string();
    std::ofstream(folder + "/wipedesk.cfg") << "own";
    const std::string target = elsewhere + "/target";
    if (c.make)
      c.make(target);
    fs::create_symlink(target, folder + "/WipeLog.cfg");
    const std::string leftOver = elsewhere + "/.target.saving-Ab3dE9";
    const std::string earlier = elsewhere + "/target.Ab3dE9";
    std::ofstream(leftOver) << "[\n";
    std::ofstream(earlier) << "[\n";

    HistoryFile history(folder);
    const ProgramLocks locks(folder + "/wipedesk.cfg", history);
    ASSERT_TRUE(locks.held()) << locks.refusal();
    EXPECT_FALSE(history.refused());
    EXPECT_TRUE(fs::is_regular_file(folder + "/WipeLog.cfg.lock"));
    EXPECT_EQ(fs::exists(elsewhere + "/target.lock"), c.beside);
    EXPECT_EQ(fs::exists(leftOver), !c.beside);
    EXPECT_TRUE(fs::exists(earlier));
  }
}

// A lock file that another user made beside the history is nobody's lock. Beside the file a
// link leads to, in a folder where anyone may add files, it sets the link aside: the history
// goes on in the program folder, under the lock held there, and nothing of theirs changes.
// Beside the link in the program folder, the history is refused. Root alone makes files of
// another user.
TEST_F(ProgramLocksTest, AnotherUsersLockSetsALinkAsideOrRefusesTheHistory) {
  if (geteuid() != 0)
    GTEST_SKIP() << "files of another user need root";
  program_config()["Program Name"] = "Corvana Wipe";
  for (const bool besideTheLink : {false, true}) {
    SCOPED_TRACE(besideTheLink ? "beside the link" : "beside the file the link leads to");
    TempDir dir, shared;
    const std::string folder = fs::canonical(dir.path()).string();
    const std::string elsewhere = fs::canonical(shared.path()).string();
    ASSERT_EQ(chmod(elsewhere.c_str(), 01777), 0);
    std::ofstream(folder + "/wipedesk.cfg") << "own";
    std::ofstream(elsewhere + "/WipeLog.cfg") << "[\n]";
    fs::create_symlink(elsewhere + "/WipeLog.cfg", folder + "/WipeLog.cfg");
    const std::string lock = (besideTheLink ? folder : elsewhere) + "/WipeLog.cfg.lock";
    std::ofstream(lock) << "theirs";
    ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
    const std::string why = "the lock " + lock + " belongs to another user (user ID 65534)";

    HistoryFile history(folder);
    const ProgramLocks locks(folder + "/wipedesk.cfg", history);
    ASSERT_TRUE(locks.held()) << locks.refusal();
    EXPECT_EQ(history.refused(), besideTheLink);
    EXPECT_EQ(besideTheLink ? history.file().reason() : history.set_aside_for(), why);
    EXPECT_EQ(text_of(lock), "theirs");
    struct stat status {};
    ASSERT_EQ(stat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_TRUE(fs::is_symlink(folder + "/WipeLog.cfg"));
  }
}
