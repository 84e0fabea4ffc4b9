// The operator who started the program, and the files saved for them. Implements just enough
// for this project: pkexec's PKEXEC_UID names the operator of an elevated program (sudo and
// other ways of starting it as root are not recognised: the program's own user counts then).
// Whose desktop the program's windows are on, for the programs it starts there, sudo's SUDO_UID
// tells as well.
#include "Operator.h"

#include "DebugLog.h"
#include "Descriptor.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

struct User {
  std::string name;
  unsigned int gid = 0;
  std::string home;
};

// A user id as a decimal number of the account range; false for anything else.
bool user_id(const char* text, unsigned int& uid) {
  if (text == nullptr || *text < '0' || *text > '9')
    return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || value >= std::numeric_limits<unsigned int>::max())
    return false;
  uid = static_cast<unsigned int>(value);
  return true;
}

// The user `uid` in a file of the passwd format (name:password:uid:gid:gecos:home:shell).
bool user_from_file(const char* file, unsigned int uid, User& user) {
  std::ifstream lines(file);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ':');)
      fields.push_back(field);
    unsigned int id = 0, gid = 0;
    if (fields.size() < 6 || !user_id(fields[2].c_str(), id) || id != uid ||
        !user_id(fields[3].c_str(), gid))
      continue;
    user.name = fields[0];
    user.gid = gid;
    user.home = fields[5];
    return true;
  }
  return false;
}

bool look_up(unsigned int uid, User& user) {
  if (const char* file = std::getenv("CVW_ACCOUNTS"); file != nullptr && *file != '\0')
    return user_from_file(file, uid, user);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  user.name = found->pw_name != nullptr ? found->pw_name : "";
  user.gid = found->pw_gid;
  user.home = found->pw_dir != nullptr ? found->pw_dir : "";
  return true;
}

// The real path of the folder open at `fd`; "" when it cannot be told.
std::string path_of(int fd) {
  std::vector<char> path(4096);
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
    return std::string();
  return std::string(path.data(), static_cast<std::size_t>(n));
}

std::string real_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr)
    return std::string();
  std::string text(resolved);
  std::free(resolved);
  return text;
}

bool inside(const std::string& folder, const std::string& root) {
  if (root.empty() || folder.empty())
    return false;
  if (root == "/")
    return true;
  return folder == root || folder.compare(0, root.size() + 1, root + "/") == 0;
}

// The user that the variable `variable` names, when it names another user than the program's
// own: elevated, looked up. False when it names none.
bool asking_user(const char* variable, OperatorAccount& account) {
  unsigned int asking = 0;
  if (!user_id(std::getenv(variable), asking) || asking == ::geteuid())
    return false;
  account.uid = asking;
  account.gid = ::getgid();
  account.elevated = true;
  User user;
  if (look_up(asking, user)) {
    account.name = user.name;
    account.gid = user.gid;
    account.home = user.home;
  }
  return true;
}

} // namespace

OperatorAccount operator_account() {
  OperatorAccount account;
  account.uid = ::getuid();
  account.gid = ::getgid();
  if (asking_user("PKEXEC_UID", account))
    return account;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    account.home = home;
    return account;
  }
  User user;
  if (look_up(account.uid, user)) {
    account.name = user.name;
    account.home = user.home;
  }
  return account;
}

OperatorAccount desktop_account() {
  OperatorAccount account = operator_account();
  if (!account.elevated)
    asking_user("SUDO_UID", account);
  return account;
}

bool give_to_operator_at(int folder, int file) {
  const OperatorAccount account = operator_account();
  if (!account.elevated || account.home.empty())
    return true;
  // The folder as it is, wherever the way to it led: only a file in the operator's own folders
  // is given away.
  const std::string where = path_of(folder);
  if (!inside(where, real_path(account.home)))
    return true;
  if (::fchown(file, account.uid, account.gid) != 0) {
    debug_log() << "OperatorAccount.cpp(159): " << where << ": " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

bool give_to_desktop_at(int file) {
  const OperatorAccount account = desktop_account();
  if (!account.elevated || ::geteuid() != 0)
    return true;
  // Root's still, and read by the user through their group: a file of theirs they could change
  // between its write and its open, into another file or into a program.
  if (::fchown(file, 0, account.gid) != 0 || ::fchmod(file, 0640) != 0) {
    debug_log() << "OperatorAccount.cpp(170): " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

bool let_desktop_through(int folder) {
  if (::geteuid() != 0)
    return true;
  if (::fchmod(folder, desktop_account().elevated ? 0711 : 0700) != 0) {
    debug_log() << "OperatorAccount.cpp(180): " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

} // namespace platform
