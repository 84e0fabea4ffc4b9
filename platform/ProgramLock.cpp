#include "ProgramLock.h"

#include "Folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

ProgramLock::ProgramLock(int folder, const std::string& name) {
  // A lock is a regular file, and whatever else stands at the name (a folder, a link, a pipe)
  // may be how another program holds it.
  const int flags = O_NONBLOCK | O_NOCTTY;
  Located found;
  Descriptor opened(open_regular_at(folder, name.c_str(), O_RDWR | flags, 0644, found));
  // A folder that takes no new file may still hold the file of an earlier run.
  if (opened.get() == -1 && (errno == EACCES || errno == EROFS || errno == EPERM))
    opened = Descriptor(open_regular_at(folder, name.c_str(), O_RDONLY | flags, 0644, found));
  if (found.standing != Standing::Nothing && found.owner != 0 && found.owner != ::geteuid()) {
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
  int result;
  do
    result = ::flock(opened.get(), LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::Held;
    file = std::move(opened);
    return;
  }
  if (errno == EWOULDBLOCK)
    state_ = State::HeldElsewhere;
  else
    reason_ = std::strerror(errno);
}

} // namespace platform
