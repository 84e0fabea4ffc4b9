// A file that this program holds as a lock while it runs, so that a second program learns that
// one runs already.
//
// Implements just enough of a lock for this project: on Windows a file opened without sharing
// does it; here flock on a regular file that root or the program's own user made.
#pragma once

#include "Descriptor.h"

#include <string>

namespace platform {

// Holds the file `name` in the folder `folder` (see open_folder in Folders.h) for this program
// alone while it lives, so that a second program that asks for the same file learns that one runs
// already. The file is made when nothing stands at the name, and stays; the hold, not the file,
// is what counts, and the system lets it go however the program ends, a crash included.
// Children do not inherit it. A file that the program may only read is held all the same.
// Something other than a regular file at the name (a folder, a link, a pipe) is never opened nor
// followed: the program cannot tell that nobody holds the lock that way. Only root and the
// program's own user make the program's locks: whatever another user put at the name, held or
// not, is nobody's lock and is never held (where others may write the folder, that user could
// otherwise keep every program from the file, or take the lock away from under the one that
// holds it). No other user may open the file either: it is made for its user alone (0600), and
// one that an earlier version left open to others is made so, through its descriptor, before it
// is held. Only a process of root's or of the program's own user that holds the file is another
// program; a hold of another user's (one who opened the file while others still could), or one
// that no process can be seen to have, is nobody's lock as well.
class ProgramLock {
public:
  enum class State {
    Held,          // this program holds the file
    HeldElsewhere, // another program holds it
    NoFile,        // something other than a regular file stands at the name
    Unavailable,   // the file cannot be made or opened, or the system holds no files: see reason
    Foreign,       // another user's: see foreign and owner
  };
  // What makes a Foreign lock another user's.
  enum class Foreign {
    File,   // what stands at the name is theirs
    Holder, // the file is the program's own, but a process of theirs holds it
    Unseen, // the file is the program's own, and held, but no process can be seen to hold it
  };
  ProgramLock(int folder, const std::string& name);

  State state() const { return state_; }
  // Why the file is Unavailable: the system's error text.
  const std::string& reason() const { return reason_; }
  // What makes a Foreign lock another user's.
  Foreign foreign() const { return foreign_; }
  // Whose the Foreign lock is: the user of the file (Foreign::File) or of the process that holds
  // it (Foreign::Holder).
  unsigned int owner() const { return owner_; }

private:
  Descriptor file;
  State state_ = State::Unavailable;
  std::string reason_;
  Foreign foreign_ = Foreign::File;
  unsigned int owner_ = 0;
};

} // namespace platform
