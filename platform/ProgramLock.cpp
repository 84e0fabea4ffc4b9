#include "ProgramLock.h"

#include "Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

namespace platform {

namespace {

// How often a lock that is held, but by no process to be seen, is tried again: the one that
// held it may just have let it go.
constexpr int holder_rounds = 3;

bool is_ours(uid_t user) { return user == 0 || user == ::geteuid(); }

// The text of the small file `path` of /proc; false when it cannot be read.
bool read_proc(const std::string& path, std::string& text) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  return fd.get() >= 0 && read_to_end(fd.get(), text) == 0;
}

// How the system names the file open at `fd` in its lists of locks ("fe:00:1234", its device
// and inode): learnt from a record lock on the file's own description, for reading, which a
// flock neither meets nor stops, and which goes at once. Where no such lock can be had now, the
// name is made from the file's device and inode as fstat gives them, which are the same on
// most file systems.
std::string lock_name(int fd) {
  struct flock record {};
  record.l_type = F_RDLCK;
  record.l_whence = SEEK_SET;
  record.l_len = 1;
  std::string name;
  if (::fcntl(fd, F_OFD_SETLK, &record) == 0) {
    std::string info;
    if (read_proc("/proc/self/fdinfo/" + std::to_string(fd), info)) {
      std::istringstream lines(info);
      for (std::string line; name.empty() && std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, type;
        if (!(words >> word) || word != "lock:" || !(words >> word >> type) || type != "OFDLCK")
          continue;
        while (words >> word)
          if (std::count(word.begin(), word.end(), ':') == 2) {
            name = word;
            break;
          }
      }
    }
    record.l_type = F_UNLCK;
    ::fcntl(fd, F_OFD_SETLK, &record);
  }
  struct stat status;
  if (name.empty() && ::fstat(fd, &status) == 0) {
    char made[64];
    std::snprintf(made, sizeof made, "%02x:%02x:%lu", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long>(status.st_ino));
    name = made;
  }
  return name;
}

// Whether the descriptor table of a process, its folder `process` in /proc, holds a flock of
// the file that the system's lists of locks name `name`: one of its descriptors is open on the
// file's description that holds it.
bool holds(const std::string& process, const std::string& name) {
  DIR* entries = ::opendir((process + "/fd").c_str());
  if (entries == nullptr)
    return false; // ended meanwhile, or not ours to look at
  bool held = false;
  while (const struct dirent* entry = ::readdir(entries)) {
    if (entry->d_name[0] == '.')
      continue;
    // Pipes, sockets and the like are no files of a folder: their entries lead to no path.
    char target[2];
    const std::string fd = entry->d_name;
    if (::readlink((process + "/fd/" + fd).c_str(), target, sizeof target) < 1 || target[0] != '/')
      continue;
    std::string info;
    if (!read_proc(process + "/fdinfo/" + fd, info))
      continue;
    std::istringstream lines(info);
    for (std::string line; !held && std::getline(lines, line);) {
      std::istringstream words(line);
      std::string word, type;
      if (!(words >> word) || word != "lock:" || !(words >> word >> type) || type != "FLOCK")
        continue;
      while (words >> word)
        if (word == name)
          held = true;
    }
    if (held)
      break;
  }
  ::closedir(entries);
  return held;
}

// The users of the process whose folder in /proc is `process` (real, effective, saved and the
// one for files); false when they cannot be read.
bool users_of(const std::string& process, uid_t users[4]) {
  std::string status;
  if (!read_proc(process + "/status", status))
    return false;
  const std::size_t at = status.find("\nUid:");
  if (at == std::string::npos)
    return false;
  std::istringstream words(status.substr(at + 5));
  for (int i = 0; i < 4; ++i)
    if (!(words >> users[i]))
      return false;
  return true;
}

// Who holds a flock of the file open at `fd`, as far as the processes in /proc show it.
struct Holders {
  bool looked = false; // the processes could be looked at
  bool any = false;    // a process holds it
  bool other = false;  // one of them runs, in whole or in part, as another user
  uid_t user = 0;      // that user
};

Holders holders_of(int fd) {
  Holders found;
  const std::string name = lock_name(fd);
  DIR* processes = name.empty() ? nullptr : ::opendir("/proc");
  if (processes == nullptr)
    return found;
  found.looked = true;
  while (const struct dirent* entry = ::readdir(processes)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
      continue;
    const std::string process = std::string("/proc/") + entry->d_name;
    if (!holds(process, name))
      continue;
    uid_t users[4];
    if (!users_of(process, users))
      continue; // it ended meanwhile
    found.any = true;
    for (uid_t user : users)
      if (!is_ours(user)) {
        found.other = true;
        found.user = user;
        break;
      }
    if (found.other)
      break;
  }
  ::closedir(processes);
  return found;
}

} // namespace

ProgramLock::ProgramLock(int folder, const std::string& name) {
  // A lock is a regular file, and whatever else stands at the name (a folder, a link, a pipe)
  // may be how another program holds it.
  const int flags = O_NONBLOCK | O_NOCTTY;
  Located found;
  Descriptor opened(open_regular_at(folder, name.c_str(), O_RDWR | flags, 0600, found));
  // A folder that takes no new file may still hold the file of an earlier run.
  if (opened.get() == -1 && (errno == EACCES || errno == EROFS || errno == EPERM))
    opened = Descriptor(open_regular_at(folder, name.c_str(), O_RDONLY | flags, 0600, found));
  if (found.standing != Standing::Nothing && !is_ours(found.owner)) {
    state_ = State::Foreign;
    owner_ = found.owner;
    return;
  }
  if (opened.get() == -1) {
    if (found.standing == Standing::Link || found.standing == Standing::Other)
      state_ = State::NoFile;
    else
      reason_ = std::strerror(errno);
    return;
  }
  // From here on nobody else opens it. Where the mode cannot be changed (a file system that
  // may only be read, a file of root's that the program's own user holds), the holders tell.
  struct stat status;
  if (::fstat(opened.get(), &status) == 0 && (status.st_mode & 07777 & ~0600) != 0)
    ::fchmod(opened.get(), status.st_mode & 0600);
  for (int round = 1;; ++round) {
    int result;
    do
      result = ::flock(opened.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) {
      state_ = State::Held;
      file = std::move(opened);
      return;
    }
    if (errno != EWOULDBLOCK) {
      reason_ = std::strerror(errno);
      return;
    }
    const Holders holders = holders_of(opened.get());
    if (!holders.looked || (holders.any && !holders.other)) {
      state_ = State::HeldElsewhere;
      return;
    }
    if (holders.other) {
      state_ = State::Foreign;
      foreign_ = Foreign::Holder;
      owner_ = holders.user;
      return;
    }
    if (round == holder_rounds) {
      state_ = State::Foreign;
      foreign_ = Foreign::Unseen;
      return;
    }
  }
}

} // namespace platform
