// The locks that keep two programs from one wipe history: each would save its own records over
// the other's. The program folder is held by "wipedesk.lock" there, so that one program at a
// time runs from it; the history by a lock file beside the file it really is ("WipeLog.cfg.lock"
// beside a plain one, the same beside the file a link leads to), since another program folder's
// link may lead to either. No lock is made beside what is no file (a device, a folder, a pipe).
#pragma once

#include "HistoryFile.h"
#include "ProgramLock.h"

#include <optional>
#include <string>
#include <vector>

// Lists the files that the program of the program configuration file `configuration` keeps
// beside it as its own (ProgramFiles): the configuration, the settings, the history (each the
// name in the program folder and, when that is a link, the file it leads to), the locks that
// ProgramLocks holds, and the program folder with everything in it. From then on nothing written
// for the operator, the debug log among it, lands on them. Nothing is logged: start-up lists them
// before it chooses where the debug log goes.
void list_program_files(const std::string& configuration);

class ProgramLocks {
public:
  // Holds the locks of the program folder (the one of the program configuration file
  // `configuration`) and of its `history`, logging how each stands. When another program holds
  // one, or something other than a regular file stands at its name (which may be how another
  // program holds it), the operator is told in a box, which waits for an answer, and held() is
  // false. A lock that cannot be had at all (its file can be
  // neither made nor opened) is only logged: the history cannot be saved there either, which
  // start-up tells. What another user put at the name of a lock, or holds of it, is nobody's
  // lock, named with whose it is: beside the file a link leads to, the link is set aside
  // (HistoryFile::set_aside), and the history goes on in the program folder; in the program
  // folder itself the history is refused (HistoryFile::refuse), and the program runs without it.
  ProgramLocks(const std::string& configuration, HistoryFile& history);

  // Whether the program may run.
  bool held() const { return refusal_.empty(); }
  // Why it may not, for the line on standard error.
  const std::string& refusal() const { return refusal_; }

private:
  std::optional<platform::ProgramLock> folderLock;
  std::vector<platform::ProgramLock> historyLocks;
  std::string refusal_;
};
