#include "Files.h"

#include "Descriptor.h"
#include "ElevatedOperator.h"
#include "LogCapture.h"
#include "MainLoop.h"
#include "Script.h"
#include "TempDir.h"
#include "TestMachine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

TEST(Files, WholeFilesKeepEveryByte) {
  TempDir dir;
  const std::string bytes("a\0b\r\n\xff", 6);
  const std::string name = dir.file("f.bin");
  ASSERT_TRUE(write_file(name, bytes.data(), bytes.size()));
  std::string text = "old";
  ASSERT_TRUE(read_file(name, text));
  EXPECT_EQ(text, bytes);
  ASSERT_TRUE(write_file(name, "x", 1));
  ASSERT_TRUE(read_file(name, text));
  EXPECT_EQ(text, "x");

  text = "unchanged";
  EXPECT_FALSE(read_file(dir.file("missing"), text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_FALSE(write_file(dir.file("missing/f"), "x", 1));
}

// What is no regular file is refused at once: a named pipe without a writer would keep the
// open waiting for ever, a device would never end.
TEST(Files, OddFilesAreRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.file("zero"));
  std::filesystem::create_symlink("fifo", dir.file("to fifo"));
  std::filesystem::create_directory(dir.file("folder"));
  for (const char* name : {"fifo", "zero", "to fifo", "folder"}) {
    SCOPED_TRACE(name);
    std::string text = "unchanged";
    const gint64 began = g_get_monotonic_time();
    EXPECT_FALSE(read_file(dir.file(name), text));
    EXPECT_LT(g_get_monotonic_time() - began, 5 * G_USEC_PER_SEC);
    EXPECT_EQ(text, "unchanged");
  }
  // A link to a regular file reads as that file.
  ASSERT_TRUE(write_file(dir.file("file"), "abc", 3));
  std::filesystem::create_symlink("file", dir.file("to file"));
  std::string text;
  EXPECT_TRUE(read_file(dir.file("to file"), text));
  EXPECT_EQ(text, "abc");
}

// Nor is such a file opened to be refused: opening can itself set something going (a tape
// rewinds, a watchdog starts). Seen here on a named pipe, whose waiting writer an open would
// let go on.
TEST(Files, WhatIsNoRegularFileIsNeverOpened) {
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", dir.file("to fifo"));
  std::atomic<bool> writerWentOn{false};
  std::thread writer([&] {
    const platform::Descriptor fd(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC)); // waits for a reader
    writerWentOn = true;
  });
  g_usleep(100 * 1000); // the writer waits in its open by now
  std::string text;
  EXPECT_FALSE(read_file(fifo, text));
  EXPECT_FALSE(read_file(dir.file("to fifo"), text));
  g_usleep(100 * 1000);
  EXPECT_FALSE(writerWentOn);
  // Let the writer go.
  const platform::Descriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  writer.join();
}

// A write replaces what stands at the name, and follows no link there: neither to a file, which
// keeps what it held, nor to a name not made yet, which stays unmade, nor round a circle.
TEST(Files, WritesNeverFollowALink) {
  TempDir dir;
  namespace fs = std::filesystem;
  ASSERT_TRUE(write_file(dir.file("target"), "old", 3));
  fs::create_symlink(dir.file("target"), dir.file("to target"));
  fs::create_symlink(dir.file("made by the link"), dir.file("dangling"));
  fs::create_symlink("circle b", dir.file("circle a"));
  fs::create_symlink("circle a", dir.file("circle b"));
  for (const char* name : {"to target", "dangling", "circle a"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(write_file(dir.file(name), "new", 3));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file(name))));
    std::string text;
    ASSERT_TRUE(read_file(dir.file(name), text));
    EXPECT_EQ(text, "new");
  }
  std::string text;
  ASSERT_TRUE(read_file(dir.file("target"), text));
  EXPECT_EQ(text, "old");
  EXPECT_FALSE(fs::exists(dir.file("made by the link")));
  // Nothing was left beside the files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

// A file whose way another user may change is not written: the folder of another user, or one
// below it, could be turned into a link to a folder of root's at any moment. The operator's
// own folders are theirs to change, and take the operator's files. Owners other than root's
// own need root.
TEST(Files, AWayAnotherUserMayChangeIsNotWritten) {
  if (geteuid() != 0)
    GTEST_SKIP() << "folders of another user need root";
  TempDir dir;
  namespace fs = std::filesystem;
  const std::string top = fs::canonical(dir.path()).string();
  fs::create_directories(top + "/theirs/inner");
  ASSERT_EQ(chown((top + "/theirs").c_str(), 65534, 65534), 0);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {{"in their folder", top + "/theirs/WipeLog.csv"},
               {"below it", top + "/theirs/inner/WipeLog.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_FALSE(write_file(c.path, "x", 1));
    EXPECT_FALSE(fs::exists(c.path));
    EXPECT_EQ(log.text(), "Files.cpp(131): " + c.path + ": another user may change the folder " +
                              top + "/theirs\n");
  }
  ElevatedOperator theirs(65534, 65534);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(write_file(c.path, "x", 1));
  }
}

// A private folder for temporary files is made only where no other user may change the way to
// the system's temporary folder. The case runs in a process of its own, whose temporary folder
// is the one it sets.
TEST(FilesDeathTest, TemporaryFoldersOnlyWhereTheWayIsSafe) {
  if (geteuid() != 0)
    GTEST_SKIP() << "folders of another user need root";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  namespace fs = std::filesystem;
  const std::string top = fs::canonical(dir.path()).string();
  fs::create_directories(top + "/theirs");
  ASSERT_EQ(chown((top + "/theirs").c_str(), 65534, 65534), 0);
  for (const std::string& tmp : {top, top + "/theirs"}) {
    const bool safe = tmp == top;
    SCOPED_TRACE(tmp);
    EXPECT_EXIT(
        {
          setenv("TMPDIR", tmp.c_str(), 1);
          std::string why;
          const std::string made = make_temporary_folder("cvw-test-XXXXXX", why);
          struct stat status {};
          const bool ok =
              safe ? made.rfind(tmp + "/cvw-test-", 0) == 0 && stat(made.c_str(), &status) == 0 &&
                         (status.st_mode & 0777) == 0700
                   : made.empty() && why == "another user may change the folder " + top + "/theirs";
          std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

namespace {

// Points the desktop opener at a script that records its argument.
class SystemOpenTest : public ::testing::Test {
protected:
  void SetUp() override {
    script = dir.file("opener");
    record = dir.file("opened");
    write_recording_script(script, "printf '%s' \"$1\"", record);
    setenv("CVW_SHELL_OPEN", script.c_str(), 1);
  }
  void TearDown() override { unsetenv("CVW_SHELL_OPEN"); }

  TempDir dir;
  std::string script, record;
};

} // namespace

TEST_F(SystemOpenTest, HandsFilesAndAddressesToTheOpener) {
  const std::string picture = dir.file("certificate.png");
  ASSERT_TRUE(write_file(picture, "png", 3));
  LogCapture log;
  std::string why;
  EXPECT_TRUE(system_open(picture, why));
  EXPECT_EQ(wait_for_file(record), picture);
  EXPECT_EQ(log.text(), "");
}

// A file handed to the desktop is the desktop's to open, also when it is executable: the program
// never starts it itself.
TEST_F(SystemOpenTest, AnExecutableFileGoesToTheOpenerToo) {
  const std::string ran = dir.file("ran");
  const std::string file = dir.file("setup.bin");
  std::ofstream(file) << "#!/bin/sh\necho ran > '" << ran << "'\n";
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  std::string why;
  ASSERT_TRUE(system_open(file, why)) << why;
  EXPECT_EQ(wait_for_file(record), file);
  g_usleep(200000);
  EXPECT_FALSE(std::filesystem::exists(ran));
}

// What cannot be handed over says why, for the box that names the file; an opener that fails
// once started is told on the main loop.
TEST_F(SystemOpenTest, FailuresAreLoggedAndSaidWithTheirReasons) {
  LogCapture log;
  const std::string missing = dir.file("missing.png");
  std::string why;
  EXPECT_FALSE(system_open(missing, why));
  EXPECT_EQ(why, g_strerror(ENOENT));
  EXPECT_EQ(log.text(), "SystemOpen.cpp(23): " + missing + " 2\n");

  setenv("CVW_SHELL_OPEN", "cvw-no-such-opener", 1);
  const std::string picture = dir.file("certificate.png");
  ASSERT_TRUE(write_file(picture, "png", 3));
  log.clear();
  EXPECT_FALSE(system_open(picture, why));
  EXPECT_EQ(why, "no program on this system opens it");
  EXPECT_EQ(log.text(), "SystemOpen.cpp(23): " + picture + " 31\n");

  const std::string failing = dir.file("failing");
  std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
  std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
  setenv("CVW_SHELL_OPEN", failing.c_str(), 1);
  log.clear();
  std::string told;
  EXPECT_TRUE(system_open(picture, why, [&](const std::string& reason) { told = reason; }));
  EXPECT_TRUE(run_loop([&] { return !told.empty(); }));
  EXPECT_EQ(told, "the program that opens it on this desktop ended with the code 3");
  EXPECT_EQ(log.text(), "SystemOpen.cpp(38): " + picture + " 3\n");
}

namespace {

// The opener of a program that runs as root for another user's desktop: a script that any
// user may run, which writes down who runs it, where, and with what environment, into a folder
// of the user 65534.
class SystemOpenForAUserTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "starting a program as another user needs root";
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::create_directory(dir.file("theirs"));
    ASSERT_EQ(chown(dir.file("theirs").c_str(), 65534, 65534), 0);
    record = dir.file("theirs/record");
    script = dir.file("opener");
    std::ofstream(script) << "#!/bin/sh\n{ id -u; id -g; echo \"$1\"; env; } > '" << record
                          << ".tmp' && mv '" << record << ".tmp' '" << record << "'\n";
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    opener.emplace("CVW_SHELL_OPEN", script);
  }

  // The lines the opener wrote: its user, its group, its argument, then its environment.
  std::vector<std::string> opened() {
    std::vector<std::string> lines;
    std::istringstream text(wait_for_file(record));
    for (std::string line; std::getline(text, line);)
      lines.push_back(line);
    return lines;
  }

  TempDir dir;
  std::string script, record;
  std::optional<ScopedEnvironment> opener;
};

bool holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

// Run as root for the operator of pkexec, or for the user who ran sudo, the opener runs as that
// user, in an environment of theirs: their home and a plain search path, the display kept, and
// nothing else of root's environment.
TEST_F(SystemOpenForAUserTest, TheOpenerRunsAsTheUserWhoseDesktopItIs) {
  ElevatedOperator person;
  ScopedEnvironment display("DISPLAY", ":42");
  ScopedEnvironment secret("CVW_ROOTS_OWN", "secret");
  const std::string target = "https://example.org/notes";
  for (const char* way : {"PKEXEC_UID", "SUDO_UID"}) {
    SCOPED_TRACE(way);
    std::filesystem::remove(record);
    ScopedEnvironment noPkexec("PKEXEC_UID", std::nullopt);
    ScopedEnvironment asking(way, "65534");
    std::string why;
    ASSERT_TRUE(system_open(target, why)) << why;
    const std::vector<std::string> lines = opened();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "65534");
    EXPECT_EQ(lines[1], "65534");
    EXPECT_EQ(lines[2], target);
    EXPECT_TRUE(holds(lines, "HOME=" + person.home()));
    EXPECT_TRUE(holds(lines, "USER=operator"));
    EXPECT_TRUE(holds(lines, "PATH=/usr/local/bin:/usr/bin:/bin"));
    EXPECT_TRUE(holds(lines, "DISPLAY=:42"));
    for (const std::string& line : lines)
      EXPECT_EQ(line.find("CVW_"), std::string::npos) << line;
  }
}

// What is handed to the desktop of another user goes to their opener and is never started by
// root itself, also where that user made it a program before it was opened (a file of theirs,
// or one they could change), and also a program of root's own.
TEST_F(SystemOpenForAUserTest, AnExecutableFileIsOpenedForTheUserAndNeverRunAsRoot) {
  ElevatedOperator person;
  const std::string ran = dir.file("theirs/ran");
  const std::string program = "#!/bin/sh\nid -u >> '" + ran + "'\n";
  const struct {
    const char* name;
    uid_t owner;
  } cases[] = {{"made executable by the user", 65534}, {"an executable of root's", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(record);
    const std::string file = dir.file(std::string(c.name) + ".png");
    std::ofstream(file) << program;
    ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(file.c_str(), 0755), 0);
    std::string why;
    ASSERT_TRUE(system_open(file, why)) << why;
    const std::vector<std::string> lines = opened();
    ASSERT_GE(lines.size(), 3u) << "the opener did not run";
    EXPECT_EQ(lines[0], "65534");
    EXPECT_EQ(lines[2], file);
    g_usleep(200000);
    std::string started;
    EXPECT_FALSE(read_file(ran, started)) << "started by the program as the user " << started;
  }
}

// The opener runs for another user: what it writes to its standard error is theirs to write,
// and must not land where root's goes (a root terminal, a log of root's).
TEST_F(SystemOpenForAUserTest, TheOpenersStandardErrorIsNotRoots) {
  ElevatedOperator person;
  const std::string complaining = dir.file("complaining opener");
  write_recording_script(complaining, "echo 'the opener complains' >&2; id -u", record);
  ASSERT_EQ(chmod(complaining.c_str(), 0755), 0);
  ScopedEnvironment opener("CVW_SHELL_OPEN", complaining);
  const std::string errors = dir.file("root's standard error");
  std::string user;
  {
    const platform::Descriptor log(::open(errors.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE(log.get(), 0);
    const platform::Descriptor kept(::fcntl(2, F_DUPFD_CLOEXEC, 3));
    ASSERT_GE(kept.get(), 0);
    ASSERT_EQ(::dup2(log.get(), 2), 2);
    std::string why;
    const bool handed = system_open("https://example.org/notes", why);
    if (handed)
      user = wait_for_file(record);
    ::dup2(kept.get(), 2);
    ASSERT_TRUE(handed) << why;
  }
  EXPECT_EQ(user, "65534\n");
  std::string written;
  ASSERT_TRUE(read_file(errors, written));
  EXPECT_EQ(written.find("the opener complains"), std::string::npos) << written;
}

// A user that cannot be looked up gets nothing opened: never root in their place.
TEST_F(SystemOpenForAUserTest, NothingOpensAsRootForAnUnknownUser) {
  ElevatedOperator person;
  ScopedEnvironment asking("PKEXEC_UID", "777");
  LogCapture log;
  std::string why;
  EXPECT_FALSE(system_open("https://example.org/notes", why));
  EXPECT_EQ(why, "it is not opened as root, and the account of the user ID 777, for whom it "
                 "would be opened, cannot be looked up");
  EXPECT_EQ(log.text(), "SystemOpen.cpp(23): https://example.org/notes 5\n");
  g_usleep(200000);
  EXPECT_FALSE(std::filesystem::exists(record));
}
