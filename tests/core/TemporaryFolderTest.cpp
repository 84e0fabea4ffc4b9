#include "TemporaryFolder.h"

#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
