#include "ProgramLock.h"

#include "Descriptor.h"
#include "Folders.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// A lock is a regular file, made when nothing stands at its name. Whatever else stands there
// (a folder, a link, a pipe) is neither opened nor followed, and is told as such: it may be
// how another program holds the lock. A second hold of one file finds it held.
TEST(ProgramLock, OnlyARegularFileIsHeld) {
  TempDir dir;
  const std::string top = std::filesystem::canonical(dir.path()).string();
  const platform::Descriptor folder(platform::open_folder(top.c_str()));
  ASSERT_NE(folder.get(), -1);
  std::ofstream(top + "/target") << "target";
  std::ofstream(top + "/earlier.lock") << "";
  std::filesystem::create_directory(top + "/folder.lock");
  std::filesystem::create_symlink(top + "/target", top + "/link.lock");
  std::filesystem::create_symlink(top + "/made by the link", top + "/dangling.lock");
  ASSERT_EQ(mkfifo((top + "/pipe.lock").c_str(), 0600), 0);
  using State = platform::ProgramLock::State;
  const struct {
    const char* name;
    State state;
  } cases[] = {
      {"new.lock", State::Held},        {"earlier.lock", State::Held},
      {"folder.lock", State::NoFile},   {"link.lock", State::NoFile},
      {"dangling.lock", State::NoFile}, {"pipe.lock", State::NoFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::ProgramLock lock(folder.get(), c.name);
    EXPECT_EQ(lock.state(), c.state);
    if (c.state == State::Held) {
      EXPECT_TRUE(std::filesystem::is_regular_file(top + "/" + c.name));
      const platform::ProgramLock second(folder.get(), c.name);
      EXPECT_EQ(second.state(), State::HeldElsewhere);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(top + "/made by the link"));
  std::ifstream target(top + "/target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "target");
  // Nobody opened the pipe: a writer finds no reader at its other end.
  EXPECT_EQ(::open((top + "/pipe.lock").c_str(), O_WRONLY | O_NONBLOCK), -1);
  EXPECT_EQ(errno, ENXIO);

  // A folder that cannot be opened holds no lock: only told, as one that takes no file.
  const platform::ProgramLock none(-1, "wipedesk.lock");
  EXPECT_EQ(none.state(), State::Unavailable);
  EXPECT_FALSE(none.reason().empty());
}

// Only root and the program's own user make its locks: what another user put at the name (a
// file, a folder, a link) is nobody's lock, held by that user or not, and is told with its
// owner; the program neither holds it nor follows it.
TEST(ProgramLock, WhatAnotherUserPutThereIsNobodysLock) {
  if (geteuid() != 0)
    GTEST_SKIP() << "files of another user need root";
  TempDir dir;
  const std::string top = std::filesystem::canonical(dir.path()).string();
  const platform::Descriptor folder(platform::open_folder(top.c_str()));
  std::ofstream(top + "/file.lock") << "";
  std::filesystem::create_directory(top + "/folder.lock");
  std::filesystem::create_symlink(top + "/made by the link", top + "/link.lock");
  for (const char* name : {"file.lock", "folder.lock", "link.lock"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::lchown((top + "/" + name).c_str(), 65534, 65534), 0);
    const platform::ProgramLock lock(folder.get(), name);
    EXPECT_EQ(lock.state(), platform::ProgramLock::State::Foreign);
    EXPECT_EQ(lock.owner(), 65534u);
  }
  // Not held while the program's lock lives: another takes it at once.
  const platform::ProgramLock lock(folder.get(), "file.lock");
  const platform::Descriptor file(::open((top + "/file.lock").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(::flock(file.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(std::filesystem::exists(top + "/made by the link"));
}

// A folder that takes no new file may still hold the lock file of an earlier run, which a
// program that may only read it holds all the same. As root, the case runs in a child that has
// become an ordinary user.
TEST(ProgramLockDeathTest, AFileThatMayOnlyBeReadIsHeld) {
  TempDir dir;
  const std::string top = std::filesystem::canonical(dir.path()).string();
  std::ofstream(top + "/earlier.lock") << "";
  ASSERT_EQ(::chmod((top + "/earlier.lock").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(top.c_str(), 0555), 0);
  const bool asRoot = geteuid() == 0;
  EXPECT_EXIT(
      {
        if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0))
          std::_Exit(2);
        const platform::Descriptor folder(platform::open_folder(top.c_str()));
        const platform::ProgramLock earlier(folder.get(), "earlier.lock");
        const platform::ProgramLock missing(folder.get(), "missing.lock");
        std::_Exit(earlier.state() == platform::ProgramLock::State::Held &&
                           missing.state() == platform::ProgramLock::State::Unavailable &&
                           !missing.reason().empty()
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
}
