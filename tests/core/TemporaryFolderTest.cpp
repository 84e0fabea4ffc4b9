#include "TemporaryFolder.h"

#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
