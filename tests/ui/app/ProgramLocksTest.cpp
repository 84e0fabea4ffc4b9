// The program's locks, and the files they keep for it: while it runs, nothing written for the
// operator (an export, a saved log, a picture) lands on its configuration, its settings, its
// wipe history or a lock, by whatever name or way it is named; the settings alone are saved
// where they are kept. (How the locks keep a second program out is tested on the program
// itself, in StartUpTest.)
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

  // The settings are saved where they are kept, and an export beside them is written.
  std::string why;
  EXPECT_TRUE(Settings().save((folder + "/settings.cfg").c_str(), why)) << why;
  EXPECT_NE(text_of(folder + "/settings.cfg"), "own");
  EXPECT_TRUE(write_file(folder + "/WipeLog.txt", "export", 6, why)) << why;
}
