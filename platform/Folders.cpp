// Files named in a folder opened once, and the guarded walk that finds the folder. Implements just
// enough for this project: ownership and permission bits decide who may change a folder (access
// control lists and capabilities other than root's are not looked at).
#include "Folders.h"

#include "Crt.h"
#include "DebugLog.h"
#include "Descriptor.h"
#include "Operator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

namespace platform {

namespace {

// openat, tried again when a signal interrupts it.
int open_retried(int folder, const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::openat(folder, name, flags, mode);
    if (fd >= 0 || errno != EINTR)
      return fd;
  }
}

// Opens with `flags` the file that `located` (an O_PATH descriptor of a regular file) names,
// whatever its name leads to by now. Where the system offers no way to reopen a descriptor,
// `name` in `folder` is opened with `flags` (O_NOFOLLOW among them where the locating had it)
// and must be the same file (else ENOENT).
// Returns the new descriptor, or -1 with errno set; `located` stays open.
int reopen_located(int located, int flags, int folder, const char* name) {
  // The descriptor's entry in /proc is a link of its own kind, which leads to the file itself.
  const std::string self = "/proc/self/fd/" + std::to_string(located);
  const int fd = open_retried(AT_FDCWD, self.c_str(), flags & ~O_NOFOLLOW);
  if (fd >= 0 || errno != ENOENT)
    return fd;
  // No /proc: the name again, which must still lead to the file located.
  Descriptor again(open_retried(folder, name, flags));
  if (again.get() < 0)
    return -1;
  struct stat was, now;
  if (::fstat(located, &was) != 0 || ::fstat(again.get(), &now) != 0 || was.st_dev != now.st_dev ||
      was.st_ino != now.st_ino) {
    errno = ENOENT;
    return -1;
  }
  return again.release();
}

// Opening is itself an act for some files: a tape rewinds, a watchdog starts, the writer
// waiting on a named pipe goes on. The name is first only located; what is no regular file is
// handed back as that located descriptor, which callers ask and refuse, never opened.
int located_for_reading(int folder, const char* name, int locating) {
  Descriptor located(open_retried(folder, name, O_PATH | O_CLOEXEC | locating));
  if (located.get() < 0)
    return -1;
  struct stat status;
  if (::fstat(located.get(), &status) != 0 || !S_ISREG(status.st_mode))
    return located.release();
  Descriptor fd(reopen_located(
      located.get(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | locating, folder, name));
  if (fd.get() < 0)
    return -1;
  // The file under the number the locating took, the lowest free one, as a plain open gives.
  if (::dup3(fd.get(), located.get(), O_CLOEXEC) < 0)
    return fd.release();
  return located.release();
}

// How many links a walk follows before it takes them for a circle (the system's own limit).
constexpr int most_links = 40;

// The users whose folders a walk trusts besides root.
class TrustedUsers {
public:
  explicit TrustedUsers(Trust trust) : own(::geteuid()) {
    if (trust == Trust::Operator)
      other = operator_account().uid;
    else
      other = own;
  }
  bool count(uid_t user) const { return user == 0 || user == own || user == other; }

private:
  uid_t own;
  uid_t other;
};

// Whether the folder of `holder` leaves the step to `entry` (null: nothing stands there) to the
// trusted users alone.
bool holds_safely(const struct stat& holder, const struct stat* entry, const TrustedUsers& users) {
  if (!users.count(holder.st_uid))
    return false;
  if ((holder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
    return true;
  // Others may write a sticky folder, but not replace or rename what they do not own.
  return (holder.st_mode & S_ISVTX) != 0 && (entry == nullptr || users.count(entry->st_uid));
}

std::vector<std::string> names_of(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start)
      names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names)
    path += "/" + name;
  return path.empty() ? "/" : path;
}

int refuse(int error) {
  errno = error;
  return -1;
}

// The names that new files beside a name take until they replace it: "." + the name +
// ".saving-" + six random letters or digits, a shape that nobody gives a file of their own, so
// that what a save cut short left can be told from every other file beside the name.
constexpr char beside_letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t beside_length = 6;
constexpr char beside_word[] = ".saving-";

// A name beside `name` that no file has, of the shape above.
std::string random_name(const char* name) {
  static std::mt19937 numbers{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, sizeof beside_letters - 2);
  std::string made = "." + std::string(name) + beside_word;
  for (std::size_t i = 0; i < beside_length; ++i)
    made += beside_letters[pick(numbers)];
  return made;
}

// Whether `entry` is a name that random_name gives beside `name`.
bool is_random_name(const std::string& entry, const std::string& name) {
  const std::string start = "." + name + beside_word;
  return entry.size() == start.size() + beside_length &&
         entry.compare(0, start.size(), start) == 0 &&
         entry.find_first_not_of(beside_letters, start.size()) == std::string::npos;
}

// Makes a new file beside `name` in `folder`, open for writing. Returns its descriptor, or -1
// with errno set; `made` receives its name.
int new_file_beside(int folder, const char* name, mode_t mode, std::string& made) {
  for (int tries = 0; tries < 100; ++tries) {
    made = random_name(name);
    const int fd = open_retried(folder, made.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return refuse(EEXIST);
}

// Renames the new file `from` to `name`, both in `folder`, over what stands there, or, with
// Replacing::Nothing, only where nothing does (EEXIST).
int take_name(int folder, const char* from, const char* name, Replacing replacing) {
  if (replacing == Replacing::Anything)
    return ::renameat(folder, from, folder, name);
  if (::renameat2(folder, from, folder, name, RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return -1;
  // A file system that cannot rename so is asked first, which leaves a moment open.
  struct stat status;
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
    return refuse(EEXIST);
  return errno == ENOENT ? ::renameat(folder, from, folder, name) : -1;
}

bool write_all(int fd, const void* data, std::size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace

int open_for_reading(const char* path) { return located_for_reading(AT_FDCWD, path, 0); }

int open_at_for_reading(int folder, const char* name) {
  return located_for_reading(folder, name, O_NOFOLLOW);
}

bool is_special_file(const char* path) {
  struct stat status;
  if (::stat(path, &status) != 0)
    return false;
  return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

bool is_regular_descriptor(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0)
    return false;
  return S_ISREG(status.st_mode);
}

int read_to_end(int fd, std::string& text) {
  struct stat status;
  if (::fstat(fd, &status) != 0)
    return -1;
  if (!S_ISREG(status.st_mode))
    return refuse(EINVAL);
  std::string contents;
  char buffer[64 * 1024];
  for (;;) {
    const int count = _read(fd, buffer, sizeof buffer);
    if (count < 0)
      return -1;
    if (count == 0)
      break;
    contents.append(buffer, static_cast<std::size_t>(count));
  }
  text = std::move(contents);
  return 0;
}

int open_folder(const char* path) {
  return open_retried(AT_FDCWD, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

namespace {

// Where `users` may not be alone to change the step to `entry` (null: nothing stands there) in
// the folder `holder`, the folder walked as `names`: the folder itself, unless it is sticky and
// only the step is another user's.
Changeable untrusted(const struct stat& holder, const struct stat* entry,
                     const std::vector<std::string>& names, const std::string& name,
                     Changeable::What what, const TrustedUsers& users) {
  Changeable found;
  found.path = joined(names);
  if (users.count(holder.st_uid) && (holder.st_mode & S_ISVTX) != 0 && entry != nullptr &&
      !users.count(entry->st_uid)) {
    found.what = what;
    found.path = names.empty() ? "/" + name : found.path + "/" + name;
    found.owner = entry->st_uid;
  }
  return found;
}

} // namespace

int open_guarded_folder(const char* path, Trust trust, std::string& changeable) {
  Changeable where;
  const int folder = open_guarded_folder(path, trust, where);
  if (folder == -1 && errno == EPERM)
    changeable = where.path;
  return folder;
}

int open_guarded_folder(const char* path, Trust trust, Changeable& changeable) {
  std::string full = path;
  if (full.empty())
    return refuse(ENOENT);
  if (full[0] != '/') {
    std::vector<char> here(4096);
    while (::getcwd(here.data(), here.size()) == nullptr) {
      if (errno != ERANGE)
        return -1;
      here.resize(here.size() * 2);
    }
    full = std::string(here.data()) + "/" + full;
  }
  std::vector<std::string> all = names_of(full);
  if (full.back() == '/' || all.empty() || all.back() == "." || all.back() == "..")
    return refuse(EISDIR);
  const std::string file = all.back();
  all.pop_back();
  std::deque<std::string> ahead(all.begin(), all.end());

  const TrustedUsers users(trust);
  // The folders walked so far, the root first, and their names.
  std::vector<Descriptor> folders;
  std::vector<std::string> names;
  folders.emplace_back(open_folder("/"));
  if (folders.back().get() < 0)
    return -1;
  int links = 0;
  while (!ahead.empty()) {
    const std::string name = ahead.front();
    ahead.pop_front();
    if (name == ".")
      continue;
    if (name == "..") {
      if (folders.size() > 1) {
        folders.pop_back();
        names.pop_back();
      }
      continue;
    }
    const int holder = folders.back().get();
    struct stat holding, step;
    if (::fstat(holder, &holding) != 0 ||
        ::fstatat(holder, name.c_str(), &step, AT_SYMLINK_NOFOLLOW) != 0)
      return -1;
    if (!holds_safely(holding, &step, users)) {
      changeable = untrusted(holding, &step, names, name, Changeable::What::Step, users);
      return refuse(EPERM);
    }
    if (S_ISLNK(step.st_mode)) {
      if (++links > most_links)
        return refuse(ELOOP);
      std::string target;
      if (read_link_at(holder, name.c_str(), target) != 0)
        return -1;
      const std::vector<std::string> leads = names_of(target);
      ahead.insert(ahead.begin(), leads.begin(), leads.end());
      if (!target.empty() && target[0] == '/') {
        folders.resize(1);
        names.clear();
      }
      continue;
    }
    if (!S_ISDIR(step.st_mode))
      return refuse(ENOTDIR);
    Descriptor next(
        open_retried(holder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (next.get() < 0 || ::fstat(next.get(), &opened) != 0)
      return -1;
    // Only a trusted user could have changed the step meanwhile; still, the folder checked is
    // the folder taken.
    if (opened.st_dev != step.st_dev || opened.st_ino != step.st_ino) {
      changeable = Changeable{Changeable::What::Folder, joined(names), 0};
      return refuse(EPERM);
    }
    folders.push_back(std::move(next));
    names.push_back(name);
  }

  const int folder = folders.back().get();
  struct stat holding, entry;
  if (::fstat(folder, &holding) != 0)
    return -1;
  const bool exists = ::fstatat(folder, file.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT)
    return -1;
  if (!holds_safely(holding, exists ? &entry : nullptr, users)) {
    changeable =
        untrusted(holding, exists ? &entry : nullptr, names, file, Changeable::What::File, users);
    return refuse(EPERM);
  }
  return folders.back().release();
}

int standing_at(int folder, const char* name, Standing& standing) {
  struct stat status;
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT)
      return -1;
    standing = Standing::Nothing;
    return 0;
  }
  standing = S_ISLNK(status.st_mode)   ? Standing::Link
             : S_ISREG(status.st_mode) ? Standing::RegularFile
                                       : Standing::Other;
  return 0;
}

namespace {

Located located_as(const struct stat& status) {
  Located found;
  found.standing = S_ISLNK(status.st_mode)   ? Standing::Link
                   : S_ISREG(status.st_mode) ? Standing::RegularFile
                                             : Standing::Other;
  found.owner = status.st_uid;
  found.device = status.st_dev;
  found.inode = status.st_ino;
  return found;
}

} // namespace

int locate_at(int folder, const char* name, Located& found) {
  struct stat status;
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT)
      return -1;
    found = Located{Standing::Nothing, ::geteuid()};
    return 0;
  }
  found = located_as(status);
  return 0;
}

int locate_open(int fd, Located& found) {
  struct stat status;
  if (::fstat(fd, &status) != 0)
    return -1;
  found = located_as(status);
  return 0;
}

int owner_trusted_at(int folder, uid_t owner, bool& trusted) {
  struct stat holder;
  if (::fstat(folder, &holder) != 0)
    return -1;
  trusted = owner == 0 || owner == ::geteuid() || owner == holder.st_uid;
  return 0;
}

int read_link_at(int folder, const char* name, std::string& target) {
  std::vector<char> text(256);
  for (;;) {
    const ssize_t n = ::readlinkat(folder, name, text.data(), text.size());
    if (n < 0)
      return -1;
    if (static_cast<std::size_t>(n) < text.size()) {
      target.assign(text.data(), static_cast<std::size_t>(n));
      return 0;
    }
    text.resize(text.size() * 2);
  }
}

int same_file_at(int folder, const char* name, int otherFolder, const char* otherName, bool& same) {
  struct stat holder, otherHolder;
  if (::fstat(folder, &holder) != 0 || ::fstat(otherFolder, &otherHolder) != 0)
    return -1;
  same = holder.st_dev == otherHolder.st_dev && holder.st_ino == otherHolder.st_ino &&
         std::strcmp(name, otherName) == 0;
  if (same)
    return 0;
  struct stat file, otherFile;
  for (auto [in, at, status] :
       {std::tuple{folder, name, &file}, std::tuple{otherFolder, otherName, &otherFile}}) {
    if (::fstatat(in, at, status, AT_SYMLINK_NOFOLLOW) == 0)
      continue;
    if (errno != ENOENT)
      return -1;
    return 0; // nothing stands there
  }
  same = S_ISREG(file.st_mode) && S_ISREG(otherFile.st_mode) && file.st_dev == otherFile.st_dev &&
         file.st_ino == otherFile.st_ino;
  return 0;
}

int folder_within(int folder, int tree, bool& within) {
  struct stat top, here;
  if (::fstat(tree, &top) != 0 || ::fstat(folder, &here) != 0)
    return -1;
  // Up through the parents as they are (".." of a mount's root leads out of the mount), to the
  // root, whose parent is itself.
  Descriptor current;
  int at = folder;
  for (;;) {
    if (here.st_dev == top.st_dev && here.st_ino == top.st_ino) {
      within = true;
      return 0;
    }
    Descriptor up(open_retried(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above;
    if (up.get() < 0 || ::fstat(up.get(), &above) != 0)
      return -1;
    if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) {
      within = false;
      return 0;
    }
    current = std::move(up);
    at = current.get();
    here = above;
  }
}

int link_leads_within(int folder, const char* name, int tree, bool& within) {
  within = false;
  struct stat status;
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : -1;
  if (!S_ISLNK(status.st_mode))
    return 0;
  // Followed to the end; a link that leads nowhere leads nowhere within.
  Descriptor target(open_retried(folder, name, O_PATH | O_CLOEXEC));
  if (target.get() < 0)
    return errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == EACCES ? 0 : -1;
  struct stat reached;
  if (::fstat(target.get(), &reached) != 0)
    return -1;
  if (S_ISDIR(reached.st_mode))
    return folder_within(target.get(), tree, within);
  // The folder that holds what it reached, by the path the system tells for it, which must
  // still hold that very file.
  std::vector<char> path(4096);
  const std::string self = "/proc/self/fd/" + std::to_string(target.get());
  const ssize_t n = ::readlink(self.c_str(), path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size() || path[0] != '/')
    return refuse(ENOENT);
  const std::string file(path.data(), static_cast<std::size_t>(n));
  const std::size_t slash = file.rfind('/');
  const Descriptor holder(open_folder(slash == 0 ? "/" : file.substr(0, slash).c_str()));
  struct stat held;
  if (holder.get() < 0 ||
      ::fstatat(holder.get(), file.c_str() + slash + 1, &held, AT_SYMLINK_NOFOLLOW) != 0 ||
      held.st_dev != reached.st_dev || held.st_ino != reached.st_ino)
    return refuse(ENOENT);
  return folder_within(holder.get(), tree, within);
}

int open_regular_at(int folder, const char* name, int flags, mode_t mode, Located& found) {
  found = Located{Standing::Nothing, ::geteuid()};
  flags |= O_NOFOLLOW | O_CLOEXEC;
  for (int tries = 0; tries < 100; ++tries) {
    const Descriptor located(open_retried(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (located.get() < 0) {
      if (errno != ENOENT)
        return -1;
      const int made = open_retried(folder, name, flags | O_CREAT | O_EXCL, mode);
      if (made >= 0 || errno != EEXIST)
        return made;
      continue; // made by someone else meanwhile: located again
    }
    struct stat status;
    if (::fstat(located.get(), &status) != 0)
      return -1;
    found.owner = status.st_uid;
    found.device = status.st_dev;
    found.inode = status.st_ino;
    if (S_ISLNK(status.st_mode)) {
      found.standing = Standing::Link;
      return refuse(ELOOP);
    }
    if (!S_ISREG(status.st_mode)) {
      found.standing = Standing::Other;
      return refuse(EINVAL);
    }
    found.standing = Standing::RegularFile;
    return reopen_located(located.get(), flags, folder, name);
  }
  return refuse(EEXIST);
}

int open_at_for_writing(int folder, const char* name) {
  Located found;
  Descriptor file(open_regular_at(folder, name, O_WRONLY | O_NOCTTY, 0666, found));
  if (file.get() < 0)
    return -1;
  // A file of other names may be any file, put here by a hard link: it is never emptied.
  struct stat status;
  if (::fstat(file.get(), &status) != 0)
    return -1;
  if (status.st_nlink > 1)
    return refuse(EMLINK);
  int result;
  do
    result = ::ftruncate(file.get(), 0);
  while (result != 0 && errno == EINTR);
  return result == 0 ? file.release() : -1;
}

int replace_file_at(int folder, const char* name, const void* data, std::size_t length,
                    Ownership ownership, Located* made, Replacing replacing) {
  struct stat old, holder;
  const bool keep = ownership == Ownership::Kept &&
                    ::fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  // Where others may add files, the file at the name may be anyone's: only root, the program's
  // own user and the folder's owner keep theirs, and nobody else is given a file of the program.
  const bool keepUser = keep && (old.st_uid == 0 || old.st_uid == ::geteuid() ||
                                 (::fstat(folder, &holder) == 0 && old.st_uid == holder.st_uid));
  std::string newName;
  Descriptor file(new_file_beside(folder, name, keep ? 0600 : 0666, newName));
  if (file.get() < 0)
    return -1;
  int error = write_all(file.get(), data, length) ? 0 : errno;
  if (error == 0 && keep) {
    // The owner first: a change of owner takes the set-user and set-group bits away. A program
    // that may not give the file away still gives it the permissions.
    if (keepUser && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(file.get(), old.st_uid, old.st_gid) != 0)
      debug_log() << "Folders.cpp(216): " << name << ": " << std::strerror(errno) << "\n";
    if (::fchmod(file.get(), old.st_mode & (keepUser ? 0777 : 0644)) != 0)
      error = errno;
  }
  if (error == 0 && ownership == Ownership::Operator)
    give_to_operator_at(folder, file.get());
  if (error == 0 && ownership == Ownership::Desktop)
    give_to_desktop_at(file.get());
  if (error == 0 && _commit(file.get()) != 0)
    error = errno;
  if (error == 0 && made != nullptr && locate_open(file.get(), *made) != 0)
    error = errno;
  if (::close(file.release()) != 0 && error == 0)
    error = errno;
  if (error == 0 && take_name(folder, newName.c_str(), name, replacing) != 0)
    error = errno;
  if (error == 0)
    return 0;
  ::unlinkat(folder, newName.c_str(), 0);
  return refuse(error);
}

int try_new_file_at(int folder, const char* name) {
  std::string made;
  if (Descriptor(new_file_beside(folder, name, 0600, made)).get() < 0)
    return -1;
  ::unlinkat(folder, made.c_str(), 0);
  return 0;
}

int remove_temporaries_at(int folder, const char* name, std::vector<std::string>& removed) {
  // A listing needs the folder opened for reading, which the folder's own descriptor may not be.
  Descriptor listed(open_retried(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* entries = listed.get() < 0 ? nullptr : ::fdopendir(listed.get());
  if (entries == nullptr)
    return -1;
  listed.release(); // closed with the listing
  std::vector<std::string> found;
  errno = 0;
  while (const struct dirent* entry = ::readdir(entries))
    if (is_random_name(entry->d_name, name))
      found.push_back(entry->d_name);
  const int error = errno;
  ::closedir(entries);
  if (error != 0)
    return refuse(error);
  const uid_t own = ::geteuid();
  for (const std::string& entry : found) {
    struct stat status;
    if (::fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || (status.st_uid != 0 && status.st_uid != own))
      continue;
    if (::unlinkat(folder, entry.c_str(), 0) != 0)
      return -1;
    removed.push_back(entry);
  }
  return 0;
}

int open_folder_at(int folder, const char* name) {
  const int inner =
      open_retried(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  return inner < 0 && errno == ELOOP ? refuse(ENOTDIR) : inner;
}

int remove_files_in(int folder) {
  // The listing takes a descriptor of its own, so that `folder` stays the caller's.
  Descriptor listed(open_retried(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* entries = listed.get() < 0 ? nullptr : ::fdopendir(listed.get());
  if (entries == nullptr)
    return -1;
  listed.release(); // closed with the listing
  std::vector<std::string> names;
  errno = 0;
  while (const struct dirent* entry = ::readdir(entries))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  int error = errno;
  ::closedir(entries);
  for (const std::string& entry : names) {
    struct stat status;
    if (error == 0 && ::fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(status.st_mode) && ::unlinkat(folder, entry.c_str(), 0) != 0 && errno != ENOENT)
      error = errno;
  }
  return error != 0 ? refuse(error) : 0;
}

int remove_empty_folder_at(int folder, const char* name, int inner) {
  struct stat standing, opened;
  if (::fstatat(folder, name, &standing, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(inner, &opened) != 0)
    return -1;
  if (standing.st_dev != opened.st_dev || standing.st_ino != opened.st_ino)
    return refuse(ESTALE);
  return ::unlinkat(folder, name, AT_REMOVEDIR);
}

int rename_at(int folder, const char* from, const char* to) {
  struct stat status;
  if (::fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0)
    return refuse(EEXIST);
  if (errno != ENOENT)
    return -1;
  return ::renameat(folder, from, folder, to);
}

} // namespace platform
