#include "ProgramLock.h"

#include "Descriptor.h"
#include "Folders.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// The mode of the file at `path`, without its type.
mode_t mode_of(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// Another process that holds the file `path` with flock while the object lives: it becomes the
// user `user` (root stays root), opens the file for reading and locks it, as `flock FILE sleep`
// would. ready() is false when it could not.
class Holder {
public:
  Holder(const std::string& path, uid_t user) {
    int ready[2], stay[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stay, O_CLOEXEC) != 0)
      return;
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(stay[1]); // the end stays with the test, whose close ends the hold
      if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                        ::setresuid(user, user, user) != 0))
        std::_Exit(2);
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        std::_Exit(1);
      if (::write(ready[1], "1", 1) != 1)
        std::_Exit(3);
      char end;
      while (::read(stay[0], &end, 1) < 0 && errno == EINTR) {
      }
      std::_Exit(0);
    }
    ::close(ready[1]);
    ::close(stay[0]);
    holding = stay[1];
    char answer;
    ready_ = pid > 0 && ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
  }
  ~Holder() {
    if (holding >= 0)
      ::close(holding);
    if (pid > 0)
      ::waitpid(pid, nullptr, 0);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool ready() const { return ready_; }

private:
  pid_t pid = -1;
  int holding = -1;
  bool ready_ = false;
};

} // namespace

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

// Nobody but the program's own user may open its locks: a new one is made 0600, and one an
// earlier version left open to all is brought to 0600 through its descriptor before it is held.
TEST(ProgramLock, OnlyTheProgramsOwnUserMayOpenIt) {
  TempDir dir;
  const std::string top = std::filesystem::canonical(dir.path()).string();
  const platform::Descriptor folder(platform::open_folder(top.c_str()));
  const mode_t mask = ::umask(0);
  std::ofstream(top + "/earlier.lock") << "";
  ASSERT_EQ(::chmod((top + "/earlier.lock").c_str(), 0666), 0);
  for (const char* name : {"new.lock", "earlier.lock"}) {
    SCOPED_TRACE(name);
    const platform::ProgramLock lock(folder.get(), name);
    EXPECT_EQ(lock.state(), platform::ProgramLock::State::Held);
    EXPECT_EQ(mode_of(top + "/" + name), 0600u);
  }
  ::umask(mask);
}

// Only a program of root's (or of the program's own user) holding the lock means another copy
// runs. Where another user's process holds it, having opened the file while it was still open
// to all, the lock is that user's and nobody's: Foreign, naming the holder, never HeldElsewhere.
TEST(ProgramLock, AHolderOfAnotherUserIsNoOtherProgram) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a process of another user needs root";
  TempDir dir;
  const std::string top = std::filesystem::canonical(dir.path()).string();
  ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
  const platform::Descriptor folder(platform::open_folder(top.c_str()));
  using State = platform::ProgramLock::State;
  const struct {
    const char* name;
    uid_t holder;
    State state;
  } cases[] = {
      {"root", 0, State::HeldElsewhere},
      {"another user", 65534, State::Foreign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = top + "/" + c.name + ".lock";
    std::ofstream(path) << "";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const Holder holder(path, c.holder);
    ASSERT_TRUE(holder.ready());
    const platform::ProgramLock lock(folder.get(), c.name + std::string(".lock"));
    EXPECT_EQ(lock.state(), c.state);
    if (c.state == State::Foreign) {
      EXPECT_EQ(lock.foreign(), platform::ProgramLock::Foreign::Holder);
      EXPECT_EQ(lock.owner(), c.holder);
    }
    EXPECT_EQ(mode_of(path), 0600u);
  }
  // The program's own second hold is another program of root's.
  const platform::ProgramLock first(folder.get(), "own.lock");
  const platform::ProgramLock second(folder.get(), "own.lock");
  EXPECT_EQ(second.state(), State::HeldElsewhere);
}

// A hold that no process shows (its description is on its way through a socket, sent and
// closed by the one that took it) cannot be told from another user's: it is nobody's lock.
TEST(ProgramLock, AHoldThatNoProcessShowsIsNobodys) {
  TempDir dir;
  const std::string top = std::filesystem::canonical(dir.path()).string();
  const platform::Descriptor folder(platform::open_folder(top.c_str()));
  std::ofstream(top + "/sent.lock") << "";
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const platform::Descriptor kept(ends[0]), receiving(ends[1]);
  {
    const platform::Descriptor taken(::open((top + "/sent.lock").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(taken.get(), LOCK_EX | LOCK_NB), 0);
    char byte = 0;
    iovec part{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    const int fd = taken.get();
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    ASSERT_EQ(::sendmsg(kept.get(), &message, 0), 1);
  }
  const platform::ProgramLock lock(folder.get(), "sent.lock");
  EXPECT_EQ(lock.state(), platform::ProgramLock::State::Foreign);
  EXPECT_EQ(lock.foreign(), platform::ProgramLock::Foreign::Unseen);
}
