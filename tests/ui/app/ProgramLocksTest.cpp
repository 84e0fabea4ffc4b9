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

#include <filesystem>
#include <fstream>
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
  for (const char* name : {"wipedesk.cfg", "settings.cfg"})
    std::ofstream(folder + "/" + name) << "own";
  std::ofstream(elsewhere + "/WipeLog.cfg") << "own";
  fs::create_symlink(elsewhere + "/WipeLog.cfg", folder + "/WipeLog.cfg");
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
      {"the settings", folder + "/settings.cfg",
       "it is the program's settings file " + folder + "/settings.cfg"},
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
  EXPECT_TRUE(fs::is_symlink(folder + "/WipeLog.cfg"));
  EXPECT_TRUE(fs::is_symlink(elsewhere + "/wipedesk"));
  EXPECT_FALSE(fs::exists(folder + "/WipeLog.txt"));

  // The settings are saved where they are kept, and an export outside the program's folder is
  // written.
  std::string why;
  EXPECT_TRUE(Settings().save((folder + "/settings.cfg").c_str(), why)) << why;
  EXPECT_NE(text_of(folder + "/settings.cfg"), "own");
  EXPECT_TRUE(write_file(elsewhere + "/WipeLog.txt", "export", 6, why)) << why;
}
