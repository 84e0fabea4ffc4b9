/*
 * Drives program_init through a RecordingSteps object that logs each step handed to the layers
 * above, with the configuration named after the program and placed beside it in a temporary
 * program directory. The fixture's prepare writes the program and configuration files and must
 * come before init, which rebuilds the command line and runs start-up into the fixture's
 * configuration. The tests check the order of the steps and the keys start-up fills in or
 * replaces. They also check which failures throw, which return false and which are only logged,
 * and that a linked configuration is refused where another user may change it.
 */
#include "ProgramInit.h"

#include "Files.h"
#include "Locale.h"
#include "LogCapture.h"
#include "TempDir.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <libintl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The two keys start-up requires (the "no name" and "no icons" cases fail without them), written
// as a bare member list with no braces.
const char* const minimal = R"("Program Name":"Test Wipe","Program Window Icons":"a.png, b.png")";

// Records the steps that start-up hands to the layers above, in their order.
class RecordingSteps : public ProgramInitSteps {
public:
  // Returning settingsLoad lets a test make the settings load fail; start-up then only logs it and
  // goes on.
  bool load_settings(const std::string& directory, const std::string& path) override {
    calls.push_back("settings " + directory + " " + path);
    return settingsLoad;
  }
  void add_resource_file(const std::string& directory) override {
    calls.push_back("resources " + directory);
  }
  // LC_ALL is read at the moment the toolkit starts, so "toolkit 2 de_DE" shows that the
  // configuration's "Locale" was put into LC_ALL before this step; "-" stands for unset.
  bool init_toolkit(int& argc, char**&) override {
    const char* lcAll = g_getenv("LC_ALL");
    calls.push_back("toolkit " + std::to_string(argc) + " " + (lcAll ? lcAll : "-"));
    return toolkitInit;
  }
  void set_theme(const std::string& name) override { calls.push_back("theme " + name); }
  // Each pair becomes " [key=value]", so one string compares the whole map handed over, including
  // the "Program Path" entry start-up adds.
  void set_window_icons(const PropertyMap& icons) override {
    std::string text = "icons";
    for (const auto& [key, value] : icons)
      text += " [" + key + "=" + value + "]";
    calls.push_back(text);
  }

  std::vector<std::string> calls;
  bool settingsLoad = true;
  bool toolkitInit = true;
};

// A program directory with a program file and its configuration, and the command line.
class ProgramInitTest : public ::testing::Test {
protected:
  // LC_ALL is saved because start-up sets it from "Locale". The directory is made canonical so it
  // matches the real directory start-up derives, even when the temporary path runs through a link.
  ProgramInitTest() {
    if (const char* lcAll = g_getenv("LC_ALL"))
      savedLcAll = lcAll;
    directory = std::filesystem::canonical(dir.path()).string();
  }
  // An empty saved value is restored as unset, so an LC_ALL that was set to an empty string comes
  // back unset.
  ~ProgramInitTest() override {
    if (savedLcAll.empty())
      g_unsetenv("LC_ALL");
    else
      g_setenv("LC_ALL", savedLcAll.c_str(), TRUE);
  }

  // Places the program file `name` in the directory, with `configText` beside it under
  // `configName`.
  void prepare(const std::string& name, const std::string& configName,
               const std::string& configText) {
    program = directory + "/" + name;
    // The program file only has to exist; it stays empty. A second prepare in the same test
    // overwrites both files.
    ASSERT_TRUE(write_file(program, "", 0));
    ASSERT_TRUE(write_file(directory + "/" + configName, configText.data(), configText.size()));
  }

  bool init() {
    argvText = {program, "dbg=null"};
    // argv points into argvText's strings and ends with nullptr like a C argv. Both are rebuilt on
    // each call because program_init takes argc and args by reference and may change them.
    argv = {argvText[0].data(), argvText[1].data(), nullptr};
    argc = 2;
    char** args = argv.data();
    return program_init(configuration, argc, args, steps);
  }

  TempDir dir;
  std::string directory, program, savedLcAll;
  std::vector<std::string> argvText;
  std::vector<char*> argv;
  int argc = 0;
  config::Value configuration;
  RecordingSteps steps;
};

} // namespace

TEST_F(ProgramInitTest, ReadsTheFileNamedAfterTheProgram) {
  const struct {
    const char* program;
    const char* config;
  } cases[] = {{"wipedesk", "wipedesk.cfg"}, {"a.b", "a.b.cfg"}};
  for (const auto& c : cases) {
    prepare(c.program, c.config, std::string(minimal) + R"(,"Marker":")" + c.program + "\"");
    ASSERT_TRUE(init()) << c.program;
    EXPECT_EQ(configuration.get_string("Marker"), c.program);
  }
}

TEST_F(ProgramInitTest, RunsTheStepsInOrderAndCompletesTheConfiguration) {
  // The file sets keys that start-up overwrites, and a comment inside it shows that // comments
  // are accepted; "Kept" is not one of start-up's keys and survives as 1.
  prepare("wipedesk", "wipedesk.cfg", std::string(minimal) + R"(,
    // set by the file, replaced by start-up
    "Program Path":"C:\\old", "Program Revision":"v000000", "Driver":"C:\\old\\cvwdrv.exe",
    "Locale":"de_DE", "gtk-theme-name":"Raleigh", "Kept":1)");
  ASSERT_TRUE(init());
  // The settings are loaded first, then the resources under lib, the toolkit, the theme and the
  // icons, in that order.
  EXPECT_EQ(steps.calls,
            (std::vector<std::string>{
                "settings " + directory + " " + directory + "/settings.cfg",
                "resources " + directory + "/lib",
                "toolkit 2 de_DE",
                "theme Raleigh",
                "icons [Program Path=" + directory + "] [Program Window Icons=a.png, b.png]",
            }));
  EXPECT_EQ(configuration.get_string("Program Path"), directory);
  // "Driver" is rebuilt from the real directory, so "C:\\old\\cvwdrv.exe" becomes directory +
  // "/cvwdrv".
  EXPECT_EQ(configuration.get_string("Driver"), directory + "/cvwdrv");
  EXPECT_EQ(configuration.get_string("Program Revision"), program_revision());
  EXPECT_TRUE(std::regex_match(program_revision(), std::regex("v[0-9]{6}")));
  EXPECT_EQ(configuration.get_number("Kept"), 1);

  EXPECT_STREQ(g_get_application_name(), "Test Wipe");
  EXPECT_EQ(Locale::instance().directory(), directory + "/lib/locale");
  EXPECT_STREQ(textdomain(nullptr), "CVW");
  EXPECT_EQ(std::string(bindtextdomain("CVW", nullptr)), directory + "/lib/locale");
}

TEST_F(ProgramInitTest, MemberListAndObjectFormsGiveTheSameConfiguration) {
  prepare("wipedesk", "wipedesk.cfg", minimal);
  ASSERT_TRUE(init());
  // The same members with and without braces, and with a leading block comment, serialize
  // identically.
  const std::string bare = configuration.to_string(config::Braces::Kept, config::Layout::OneLine);
  prepare("wipedesk", "wipedesk.cfg", "/* braces */ {" + std::string(minimal) + "}");
  ASSERT_TRUE(init());
  EXPECT_EQ(configuration.to_string(config::Braces::Kept, config::Layout::OneLine), bare);
}

TEST_F(ProgramInitTest, OptionalKeysMayBeAbsent) {
  prepare("wipedesk", "wipedesk.cfg", minimal);
  g_unsetenv("LC_ALL");
  ASSERT_TRUE(init());
  // Without "gtk-theme-name" no theme step is recorded, leaving four calls. With LC_ALL unset and
  // no "Locale", the toolkit sees "-".
  EXPECT_EQ(steps.calls.size(), 4u); // no theme
  EXPECT_EQ(steps.calls[2], "toolkit 2 -");
}

TEST_F(ProgramInitTest, TheRealDirectoryOfTheProgramCounts) {
  // Started through a link in another folder: the configuration is read beside the file.
  prepare("wipedesk", "wipedesk.cfg", minimal);
  std::filesystem::create_directory(dir.path() / "bin");
  // The program is started through a link in bin; "Program Path" still resolves to the folder
  // holding the real file.
  std::filesystem::create_symlink(program, dir.path() / "bin" / "wipedesk");
  program = directory + "/bin/wipedesk";
  ASSERT_TRUE(init());
  EXPECT_EQ(configuration.get_string("Program Path"), directory);

  // Without a directory part (found along PATH) the running program's own file counts.
  LogCapture log;
  // A bare name carries no directory, so start-up falls back to the running test program's own
  // file. No configuration stands beside that file, so reading it fails with a logged path and a
  // runtime_error.
  program = "wipedesk";
  EXPECT_THROW(init(), std::runtime_error);
  const std::filesystem::path self = CVW_TESTS_FILE;
  const std::string expected = std::filesystem::canonical(self.parent_path()).string() + "/" +
                               self.filename().string() + ".cfg";
  EXPECT_EQ(log.text(), "ProgramInit.cpp(50): " + expected + "\n");
}

TEST_F(ProgramInitTest, FailuresEndStartUp) {
  const struct {
    const char* what;
    std::string config;
    const char* thrown; // null: program_init returns false
    std::string log;
  } cases[] = {
      {"unreadable", "", "ProgramInit.cpp(51)", "ProgramInit.cpp(50): "},
      {"unparsable", "\"Program Name\":", "ProgramInit.cpp(55)", "ProgramInit.cpp(54): "},
      {"no name", R"("Program Window Icons":"a.png")", "\"Program Name\" is not found", ""},
      {"no icons", R"("Program Name":"x")", "\"Program Window Icons\" is not found", ""},
      {"name not a text", R"("Program Name":1,"Program Window Icons":"")",
       "\"Program Name\" is Number, not String", ""},
      {"locale not a text", std::string(minimal) + R"(,"Locale":5)",
       "\"Locale\" is Number, not String", ""},
      {"theme not a text", std::string(minimal) + R"(,"gtk-theme-name":true)",
       "\"gtk-theme-name\" is Boolean, not String", ""},
      {"icons not a text", R"("Program Name":"x","Program Window Icons":[])",
       "\"Program Window Icons\" is List, not String", ""},
      {"a list, not an object", "[1]", "the top level is List, not Object", ""},
  };
  for (const auto& c : cases) {
    prepare("wipedesk", "wipedesk.cfg", c.config);
    // The configuration written by prepare is removed here, so only this case fails at reading.
    if (std::string(c.what) == "unreadable")
      std::filesystem::remove(directory + "/wipedesk.cfg");
    LogCapture log;
    steps.calls.clear();
    try {
      init();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const config::Value::Exception& e) {
      // A configuration of the wrong shape is told in a box: the toolkit runs by then.
      EXPECT_STREQ(e.what(), c.thrown) << c.what;
      // A configuration of the wrong shape is caught only after the toolkit step ran. Read and
      // parse failures come out as runtime_error before that step.
      EXPECT_NE(std::find_if(steps.calls.begin(), steps.calls.end(),
                             [](const std::string& call) { return call.starts_with("toolkit"); }),
                steps.calls.end())
          << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.thrown) << c.what;
    }
    // Only the read and parse failures log, and each log line carries the configuration's path.
    if (!c.log.empty()) {
      EXPECT_NE(log.text().find(c.log + directory + "/wipedesk.cfg\n"), std::string::npos)
          << c.what << ": " << log.text();
    }
  }
}

TEST_F(ProgramInitTest, ReportedFailures) {
  LogCapture log;
  int noArgs = 0;
  char** none = nullptr;
  // With no arguments there is no program path to start from, so program_init returns false and
  // logs without throwing.
  EXPECT_FALSE(program_init(configuration, noArgs, none, steps));
  EXPECT_EQ(log.text(), "ProgramInit.cpp(33)\n");

  prepare("wipedesk", "wipedesk.cfg", minimal);
  steps.toolkitInit = false;
  log.clear();
  EXPECT_FALSE(init());
  EXPECT_EQ(log.text(), "ProgramInit.cpp(73)\n");
  // The settings, resources and toolkit steps are recorded, and nothing runs after the failed
  // toolkit.
  EXPECT_EQ(steps.calls.size(), 3u); // nothing after the toolkit
}

TEST_F(ProgramInitTest, MissingSettingsAreOnlyLogged) {
  prepare("wipedesk", "wipedesk.cfg", minimal);
  steps.settingsLoad = false;
  LogCapture log;
  ASSERT_TRUE(init());
  EXPECT_NE(log.text().find("ProgramInit.cpp(62): " + directory + "/settings.cfg\n"),
            std::string::npos)
      << log.text();
  // The configuration is still completed after a failed settings load.
  EXPECT_EQ(configuration.get_string("Driver"), directory + "/cvwdrv");
}

// The configuration is read as root and chooses what the program runs: wipedesk.cfg linked out
// of the program folder is read only where no other user may change it, neither the file nor
// the way to it. Else the program cannot start, and says why: no default stands in for it.
TEST_F(ProgramInitTest, ALinkedConfigurationIsReadOnlyWhereNoOtherUserMayChangeIt) {
  // chown to another user needs root.
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give files and folders to another user (65534)";
  TempDir place;
  const std::string shared = sticky_shared_folder(place);
  // An empty result means the sticky folder could not be made.
  ASSERT_FALSE(shared.empty());
  const std::string top = std::filesystem::canonical(place.path()).string();
  const std::string rootOnly = top + "/root-only";
  const std::string theirs = top + "/theirs";
  std::filesystem::create_directory(rootOnly);
  std::filesystem::create_directory(theirs);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  const std::string path = directory + "/wipedesk.cfg";
  const std::string text = std::string(minimal) + R"(,"Marker":"linked")";

  const struct {
    const char* name;
    std::string target;
    uid_t owner;
    // The refusal wording differs by cause. A file in the sticky folder gets ": … belongs to", the
    // folder of root's alone gets ", which belongs to", and a folder owned by another user is
    // named as changeable.
    std::string refusal; // "" when the configuration is read
  } cases[] = {
      {"a user's file in a sticky shared folder", shared + "/wipedesk.cfg", 65534,
       "it leads to " + shared + "/wipedesk.cfg: " + shared +
           "/wipedesk.cfg belongs to another user (user ID 65534)"},
      {"a file in a user's folder", theirs + "/wipedesk.cfg", 0,
       "it leads to " + theirs + "/wipedesk.cfg: another user may change the folder " + theirs},
      {"a user's file in a folder of root's alone", rootOnly + "/theirs.cfg", 65534,
       "it leads to " + rootOnly + "/theirs.cfg, which belongs to another user (user ID 65534)"},
      {"root's file in a folder of root's alone", rootOnly + "/wipedesk.cfg", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // prepare makes the program file, and the configuration it writes is replaced by a link to the
    // case's target.
    prepare("wipedesk", "wipedesk.cfg", "");
    std::filesystem::remove(path);
    std::filesystem::remove(c.target);
    std::ofstream(c.target, std::ios::binary) << text;
    ASSERT_EQ(chown(c.target.c_str(), c.owner, c.owner), 0);
    std::filesystem::create_symlink(c.target, path);
    // Reset so the previous case's "Marker" cannot make a refused case look read.
    configuration = config::Value();
    steps.calls.clear();
    LogCapture log;
    if (c.refusal.empty()) {
      ASSERT_TRUE(init());
      EXPECT_EQ(configuration.get_string("Marker"), "linked");
      continue;
    }
    try {
      init();
      ADD_FAILURE() << "the program started";
    } catch (const ProgramConfigError& e) {
      // The reason prefixes the configuration path to the refusal.
      EXPECT_EQ(e.reason(), "the program configuration " + path + " cannot be used: " + c.refusal);
    }
    // Nothing of start-up ran: not even the settings beside it were read.
    EXPECT_TRUE(steps.calls.empty());
    // The refusal is logged as the path, ": " and the refusal text.
    EXPECT_NE(log.text().find(path + ": " + c.refusal + "\n"), std::string::npos) << log.text();
  }
}
