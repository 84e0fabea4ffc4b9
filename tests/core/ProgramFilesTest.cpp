#include "ProgramFiles.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

// A file written for the operator lands on one of the program's own files by any name or way
// that leads to it: the same name in the same folder reached through a link or "..", or the same
// file under another name. A link elsewhere that leads to one is replaced, never followed, and
// so does not land on it; nor does another name beside them. The kind being replaced (the
// settings, saved where they are kept) may be written.
TEST(ProgramFiles, AFileLandsOnOneOfThemByAnyWayToIt) {
  TempDir dir;
  const std::string top = fs::canonical(dir.path()).string();
  const std::string program = top + "/program";
  fs::create_directories(program);
  fs::create_directories(top + "/other");
  for (const char* name : {"wipedesk.cfg", "settings.cfg", "WipeLog.cfg"})
    std::ofstream(program + "/" + name) << "x";
  fs::create_directory_symlink(program, top + "/to program");
  fs::create_hard_link(program + "/WipeLog.cfg", top + "/other/copy.cfg");
  fs::create_symlink(program + "/WipeLog.cfg", top + "/other/link.cfg");

  ProgramFiles files;
  const GuardedFile history = GuardedFile::in_folder(program, "WipeLog.cfg");
  files.add(history.beside("wipedesk.cfg"), ProgramFile::Configuration);
  files.add(history.beside("settings.cfg"), ProgramFile::Settings);
  files.add(history, ProgramFile::History);
  files.add(history.beside("wipedesk.lock"), ProgramFile::Lock); // not made yet
  files.add(GuardedFile::in_folder(top + "/missing", "WipeLog.cfg"), ProgramFile::History);

  const struct {
    const char* name;
    std::string path;
    std::optional<ProgramFile> replacing;
    std::string why; // empty: it lands on none
  } cases[] = {
      {"the history", program + "/WipeLog.cfg", std::nullopt,
       "it is the program's wipe log " + program + "/WipeLog.cfg"},
      {"through a link to the folder", top + "/to program/WipeLog.cfg", std::nullopt,
       "it is the program's wipe log " + program + "/WipeLog.cfg"},
      {"up and down again", program + "/../program/settings.cfg", std::nullopt,
       "it is the program's settings file " + program + "/settings.cfg"},
      {"the configuration", program + "/wipedesk.cfg", std::nullopt,
       "it is the program's configuration " + program + "/wipedesk.cfg"},
      {"a lock not made yet", program + "/wipedesk.lock", std::nullopt,
       "it is the program's lock " + program + "/wipedesk.lock"},
      {"another name of the history", top + "/other/copy.cfg", std::nullopt,
       "it is the program's wipe log " + program + "/WipeLog.cfg"},
      {"a link elsewhere to the history", top + "/other/link.cfg", std::nullopt, ""},
      {"another name beside them", program + "/WipeLog.txt", std::nullopt, ""},
      {"the settings, saved as settings", program + "/settings.cfg", ProgramFile::Settings, ""},
      {"the history, saved as settings", program + "/WipeLog.cfg", ProgramFile::Settings,
       "it is the program's wipe log " + program + "/WipeLog.cfg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const GuardedFile file = GuardedFile::guarded(c.path, platform::Trust::Operator);
    ASSERT_TRUE(file.has_folder()) << file.reason();
    EXPECT_EQ(files.holds(file, c.replacing, why), !c.why.empty());
    EXPECT_EQ(why, c.why);
  }
}
