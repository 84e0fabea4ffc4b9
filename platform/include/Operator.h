// The operator for whom the program runs, and the files saved for them.
#pragma once

#include <string>

namespace platform {

// The operator for whom the program runs. A program that asked for administrator rights runs
// on Windows as the operator who asked; here pkexec runs it as root and names the user who
// asked in PKEXEC_UID. Files saved for the operator belong in that user's folders, and to that
// user.
struct OperatorAccount {
  std::string name;      // the user's name; "" when it is not known
  std::string home;      // the home folder; "" when it is not known
  unsigned int uid = 0;  // the user
  unsigned int gid = 0;  // the user's group
  bool elevated = false; // the program runs with other rights than the operator's own
};

// The operator: the user of PKEXEC_UID when that is set, else the program's own user (whose
// home is HOME, or the user database's). Users are looked up in the system's user database, or
// in the file of the passwd format that CVW_ACCOUNTS names when that is set (for tests). An
// operator who cannot be looked up has no home; an unusable PKEXEC_UID counts as none.
OperatorAccount operator_account();

// The user whose desktop the program's windows are on, for the programs that it starts there
// (the desktop's opener): the operator when pkexec named one, else the user of SUDO_UID when
// sudo started the program, else the program's own user; `elevated` when that is another user
// than the program's own. Looked up as operator_account looks them up.
OperatorAccount desktop_account();

// Makes the new file open at `file`, just written in the folder open at `folder` for the
// operator, the operator's when the program runs elevated and the folder lies in the operator's
// home folder, as the folder really is (whatever way led to it). The file is given through its
// own descriptor, before it takes its name: nothing is opened again by a path. Returns false,
// with a debug-log line, when such a file could not be given (the file stays the program's);
// true when it was, or had not to be.
bool give_to_operator_at(int folder, int file);

// Makes the new file open at `file`, which the program hands to a program that it starts for
// the desktop's user (desktop_account: a picture for the viewer, a download), readable by that
// user when the program runs as root for another user: root's, with their group, which alone
// may read it (permissions 0640), so that nobody but root may change it before it is opened.
// Returns false, with a debug-log line, when it could not be given; true when it was, or had not
// to be.
bool give_to_desktop_at(int file);

// Lets the desktop's user (desktop_account), when the program runs as root for another user,
// pass through the folder open at `folder` (one of the program's own, for the files it hands to
// the programs it starts for them) to those files, but neither list it nor change it
// (permissions 0711); a program of root's for root's own desktop keeps the folder to itself
// (0700). Returns false, with a debug-log line, when it could not; true when it did, or had not
// to.
bool let_desktop_through(int folder);

} // namespace platform
