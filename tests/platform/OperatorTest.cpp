#include "Operator.h"

#include "Descriptor.h"
#include "ElevatedOperator.h"
#include "Folders.h"
#include "TempDir.h"
#include "TestMachine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

// Who the operator is: pkexec's user when PKEXEC_UID names one, looked up in the user database;
// else the program's own user with the home of HOME. A PKEXEC_UID that is no user id, or is the
// program's own, names nobody else.
TEST(OperatorAccount, TheUserWhoAskedOrTheProgramsOwn) {
  TempDir dir;
  const std::string database = dir.file("passwd");
  std::ofstream(database) << "# not a user\n"
                          << "broken:x:12\n"
                          << "asker:x:1234:2345:Someone:/home/asker:/bin/sh\n"
                          << "other:x:4321:4321::/home/other:/bin/false\n";
  ScopedEnvironment accounts("CVW_ACCOUNTS", database);
  ScopedEnvironment home("HOME", "/home/own");
  const std::string self = std::to_string(geteuid());
  const struct {
    const char* name;
    std::optional<std::string> asking;
    bool elevated;
    unsigned int uid, gid;
    const char* home;
  } cases[] = {
      {"pkexec's user", std::string("1234"), true, 1234, 2345, "/home/asker"},
      {"another one", std::string("4321"), true, 4321, 4321, "/home/other"},
      {"a user the database lacks", std::string("777"), true, 777, getgid(), ""},
      {"no pkexec", std::nullopt, false, getuid(), getgid(), "/home/own"},
      {"an empty PKEXEC_UID", std::string(""), false, getuid(), getgid(), "/home/own"},
      {"not a number", std::string("12ab"), false, getuid(), getgid(), "/home/own"},
      {"a negative one", std::string("-5"), false, getuid(), getgid(), "/home/own"},
      {"too large", std::string("99999999999"), false, getuid(), getgid(), "/home/own"},
      {"the program's own user", self, false, getuid(), getgid(), "/home/own"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment asking("PKEXEC_UID", c.asking);
    const platform::OperatorAccount account = platform::operator_account();
    EXPECT_EQ(account.elevated, c.elevated);
    EXPECT_EQ(account.uid, c.uid);
    EXPECT_EQ(account.gid, c.gid);
    EXPECT_EQ(account.home, c.home);
  }
  // Without HOME, the program's own user is looked up too.
  ScopedEnvironment noHome("HOME", std::nullopt);
  ScopedEnvironment noPkexec("PKEXEC_UID", std::nullopt);
  std::ofstream(database, std::ios::app)
      << "me:x:" << getuid() << ":" << getgid() << "::/home/me:/bin/sh\n";
  EXPECT_EQ(platform::operator_account().home, "/home/me");
}

// Whose desktop the windows are on, for the programs started there: pkexec's user, else the user
// who ran sudo, else the program's own. Only pkexec's user is the operator of saved files.
TEST(OperatorAccount, TheDesktopsUserIsPkexecsOrSudosOrTheProgramsOwn) {
  TempDir dir;
  const std::string database = dir.file("passwd");
  std::ofstream(database) << "asker:x:1234:2345:Someone:/home/asker:/bin/sh\n"
                          << "sudoer:x:4321:4322::/home/sudoer:/bin/bash\n";
  ScopedEnvironment accounts("CVW_ACCOUNTS", database);
  ScopedEnvironment home("HOME", "/home/own");
  const std::string self = std::to_string(geteuid());
  const struct {
    const char* name;
    std::optional<std::string> pkexec, sudo;
    bool elevated;
    unsigned int uid;
    const char* user;
    const char* home;
    bool theOperator; // operator_account names the same user
  } cases[] = {
      {"pkexec", std::string("1234"), std::nullopt, true, 1234, "asker", "/home/asker", true},
      {"sudo", std::nullopt, std::string("4321"), true, 4321, "sudoer", "/home/sudoer", false},
      {"both", std::string("1234"), std::string("4321"), true, 1234, "asker", "/home/asker", true},
      {"sudo by the program's own user", std::nullopt, self, false, geteuid(), "", "/home/own",
       true},
      {"neither", std::nullopt, std::nullopt, false, geteuid(), "", "/home/own", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment pkexec("PKEXEC_UID", c.pkexec);
    ScopedEnvironment sudo("SUDO_UID", c.sudo);
    const platform::OperatorAccount desktop = platform::desktop_account();
    EXPECT_EQ(desktop.elevated, c.elevated);
    EXPECT_EQ(desktop.uid, c.uid);
    EXPECT_EQ(desktop.name, c.user);
    EXPECT_EQ(desktop.home, c.home);
    EXPECT_EQ(platform::operator_account().uid == desktop.uid, c.theOperator);
  }
}

// A file saved for the operator into their folders is theirs from the moment it has its name;
// one saved anywhere else (also behind a link from their home) stays the program's. What stood
// at the name (a link, a second name of another file) is replaced, and what it led to keeps its
// owner. Changing owners needs root.
TEST(OperatorAccount, FilesSavedInTheOperatorsFoldersBecomeTheirs) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  ElevatedOperator operatorAccount;
  const std::string home = operatorAccount.home();
  const std::string outside = operatorAccount.outside();
  fs::create_directories(home + "/Documents");
  fs::create_symlink(outside, home + "/linked");
  const auto make = [](const std::string& path) { std::ofstream(path) << "x"; };
  make(outside + "/target.csv");
  fs::create_symlink(outside + "/target.csv", home + "/link.csv");
  make(outside + "/twice.csv");
  fs::create_hard_link(outside + "/twice.csv", home + "/twice.csv");
  const auto owner = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_uid;
  };
  const struct {
    const char* name;
    std::string folder, file;
    bool given;
  } cases[] = {
      {"in the home", home, "WipeLog.csv", true},
      {"below it", home + "/Documents", "certificate.png", true},
      {"elsewhere", outside, "WipeLog.csv", false},
      {"through a linked folder", home + "/linked", "report.txt", false},
      {"over a link in the home", home, "link.csv", true},
      {"over a second name of a file elsewhere", home, "twice.csv", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Descriptor folder(platform::open_folder(c.folder.c_str()));
    ASSERT_NE(folder.get(), -1);
    ASSERT_EQ(platform::replace_file_at(folder.get(), c.file.c_str(), "saved", 5,
                                        platform::Ownership::Operator),
              0);
    struct stat status {};
    ASSERT_EQ(::fstatat(folder.get(), c.file.c_str(), &status, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_uid, c.given ? operatorAccount.uid() : 0u);
    EXPECT_EQ(status.st_gid, c.given ? operatorAccount.gid() : 0u);
  }
  // What the link and the second name led to is as it was.
  EXPECT_EQ(owner(outside + "/target.csv"), 0u);
  EXPECT_EQ(owner(outside + "/twice.csv"), 0u);

  // Not elevated: nothing changes hands.
  ScopedEnvironment noPkexec("PKEXEC_UID", std::nullopt);
  const platform::Descriptor folder(platform::open_folder(home.c_str()));
  ASSERT_EQ(platform::replace_file_at(folder.get(), "mine.txt", "saved", 5,
                                      platform::Ownership::Operator),
            0);
  EXPECT_EQ(owner(home + "/mine.txt"), 0u);
}
