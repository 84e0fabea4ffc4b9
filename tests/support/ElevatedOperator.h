// A program started through pkexec, as the platform layer sees it: PKEXEC_UID names an operator
// (by default the unprivileged user 65534, "nobody") whose account, with a home folder of its
// own in a fresh temporary folder, is the only one of the user database that CVW_ACCOUNTS names.
// Both variables are restored when the object goes.
#pragma once

#include "TempDir.h"
#include "TestMachine.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

class ElevatedOperator {
public:
  explicit ElevatedOperator(unsigned int uid = 65534, unsigned int gid = 65534)
      : home_((folder.path() / "home" / "operator").string()), database(folder.file("passwd")),
        accounts("CVW_ACCOUNTS", database), asking("PKEXEC_UID", std::to_string(uid)), uid_(uid),
        gid_(gid) {
    std::filesystem::create_directories(home_);
    std::ofstream(database) << "root:x:0:0:root:/root:/bin/sh\n"
                            << "operator:x:" << uid << ":" << gid << ":The operator:" << home_
                            << ":/bin/sh\n";
  }

  // The operator's home folder (made, and empty at first).
  const std::string& home() const { return home_; }
  unsigned int uid() const { return uid_; }
  unsigned int gid() const { return gid_; }
  // A folder beside the home, which is not the operator's.
  std::string outside() const {
    const std::string path = folder.file("elsewhere");
    std::filesystem::create_directories(path);
    return path;
  }

  // A folder "theirs" made in dir for the operator's own files, with dir opened so that they
  // reach it; "" where it cannot be given to them (which needs root).
  std::string folder_in(const TempDir& dir) const {
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const std::string theirs = dir.file("theirs");
    fs::create_directory(theirs);
    return ::chown(theirs.c_str(), uid_, gid_) == 0 ? theirs : std::string();
  }

private:
  TempDir folder;
  std::string home_;
  std::string database;
  ScopedEnvironment accounts;
  ScopedEnvironment asking;
  unsigned int uid_;
  unsigned int gid_;
};
