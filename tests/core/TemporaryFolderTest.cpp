#include "TemporaryFolder.h"

#include "ElevatedOperator.h"
#include "Files.h"
#include "SystemTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The folder goes with what it holds, a link among it removed and never followed.
TEST(TemporaryFolder, GoesWithItsFiles) {
  TempDir dir;
  std::ofstream(dir.file("outside")) << "kept";
  std::string made;
  {
    const TemporaryFolder folder("cvw-test-XXXXXX");
    made = folder.path();
    ASSERT_FALSE(made.empty()) << folder.why();
    ASSERT_TRUE(write_file(made + "/picture.png", "png", 3));
    fs::create_symlink(dir.file("outside"), made + "/link");
    EXPECT_TRUE(fs::is_directory(made));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
  std::string text;
  ASSERT_TRUE(read_file(dir.file("outside"), text));
  EXPECT_EQ(text, "kept");
}

// One that lives for the whole run goes when the program ends as a quit does.
TEST(TemporaryFolderDeathTest, OneForTheWholeRunGoesWhenTheProgramEnds) {
  TempDir dir;
  const std::string told = dir.file("path");
  EXPECT_EXIT(
      {
        static const TemporaryFolder folder("cvw-test-XXXXXX");
        write_file(folder.path() + "/picture.png", "png", 3);
        write_file(told, folder.path().data(), folder.path().size());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::string made;
  ASSERT_TRUE(read_file(told, made));
  ASSERT_FALSE(made.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
}

// The folder that cannot be made says why: the reason reaches the box that tells of it. The
// case runs in a process of its own, whose temporary folder is the one it sets.
TEST(TemporaryFolderDeathTest, OneThatCannotBeMadeSaysWhy) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a folder of another user needs root";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string theirs = fs::canonical(dir.path()).string() + "/theirs";
  fs::create_directories(theirs);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_EXIT(
      {
        setenv("TMPDIR", theirs.c_str(), 1);
        const TemporaryFolder folder("cvw-test-XXXXXX");
        const bool told =
            folder.path().empty() && folder.why() == "another user may change the folder " + theirs;
        std::_Exit(told ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The folder removed is the one made, whatever stands at its path by then: a folder put in its
// place keeps its files, and the one made goes with its own, wherever it was moved.
TEST(TemporaryFolder, TheFolderMadeGoesNotWhatStandsAtItsPath) {
  TempDir dir;
  const std::string moved = dir.file("moved");
  std::string made;
  {
    const TemporaryFolder folder("cvw-test-XXXXXX");
    made = folder.path();
    ASSERT_FALSE(made.empty()) << folder.why();
    ASSERT_TRUE(write_file(made + "/picture.png", "png", 3));
    fs::rename(made, moved);
    fs::create_directory(made);
    std::ofstream(made + "/picture.png") << "someone else's";
  }
  EXPECT_TRUE(fs::exists(made + "/picture.png"));
  EXPECT_FALSE(fs::exists(moved + "/picture.png"));
  fs::remove_all(made);
}

// A file handed to another user's desktop (the picture for their viewer) is theirs to read and
// nobody's but root's to change: one they could change between its write and its open could be
// made into a program, or into another picture than the one shown.
TEST(TemporaryFolder, AFileForAnotherUsersDesktopIsReadableByThemAndChangedByNobody) {
  std::string why;
  if (!can_act_as_another_user(why))
    GTEST_SKIP() << why;
  ElevatedOperator person;
  const TemporaryFolder folder("cvw-test-XXXXXX");
  ASSERT_FALSE(folder.path().empty()) << folder.why();
  ASSERT_TRUE(folder.file("certificate.png").replace("png", 3, platform::Ownership::Desktop));
  const std::string picture = folder.path() + "/certificate.png";
  struct stat status {};
  ASSERT_EQ(::stat(picture.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0u);
  EXPECT_EQ(status.st_mode & 07022, 0u) << std::oct << status.st_mode;
  std::string output;
  EXPECT_TRUE(run_as_user(person.uid(), "cat '" + picture + "'", output)) << output;
  const struct {
    const char* name;
    std::string command;
  } changes[] = {
      {"writing into it", "echo x >> '" + picture + "'"},
      {"making it a program", "chmod 0755 '" + picture + "'"},
      {"replacing it",
       "echo x > '" + picture + ".new' && mv '" + picture + ".new' '" + picture + "'"},
      {"removing it", "rm -f '" + picture + "'"},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(run_as_user(person.uid(), c.command, output)) << output;
  }
  std::string text;
  ASSERT_TRUE(read_file(picture, text));
  EXPECT_EQ(text, "png");
  ASSERT_EQ(::stat(picture.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0111, 0u) << std::oct << status.st_mode;
}
