// Where the wipe history is kept: "WipeLog.cfg" in the program folder, or, when an administrator
// made that a symbolic link (to share one history among program folders, say), the file it
// leads to. Only that one link is followed, once: the file it leads to must be no link itself
// and lie in a folder that no user but root and the program's own may change, along a way that
// no other user may change either (a guarded walk, see GuardedFile). Otherwise the history is
// refused: it has no folder, its reason says why, and nothing is read from it or written to it.
// Where the way is sound but another user has taken the name of the file it leads to (in a
// folder where anyone may add files), or its lock (ProgramLocks), the link is set aside
// instead: nothing is written there, and the history goes on in the program folder (see
// MainLog::load_for_start). Every read, save and rename names the file in its folder, opened
// once here, so that a link swapped in later redirects none of them. A save replaces only the
// file that the history read or saved there last (or nothing): whatever someone else has put at
// the name since (a file, a folder, a pipe...) is left to them, and the history goes on in the
// program folder.
#pragma once

#include "GuardedFile.h"

#include <cstddef>
#include <string>

class HistoryFile {
public:
  // The name of the history in the program folder.
  static constexpr const char* name = "WipeLog.cfg";

  // The history `file` (by default "WipeLog.cfg") of the program folder `folder` (its real path,
  // taken as it is: whoever may change it may change the program itself).
  explicit HistoryFile(const std::string& folder, const std::string& file = name);
  // The history kept in `file` itself, whatever stands there (a link at the name is no
  // administrator's link here: a save replaces it); none, nowhere, for GuardedFile().
  HistoryFile(const GuardedFile& file);

  // The file the history is read from and saved to. Refused (no folder) with a reason that names
  // the file the link leads to, its path that of the name in the program folder.
  const GuardedFile& file() const { return file_; }
  // The name in the program folder: the link itself when there is one.
  const GuardedFile& place() const { return place_; }
  // Whether the name in the program folder is a link.
  bool linked() const { return linked_; }
  bool refused() const { return !file_.has_folder() && setAside_.empty(); }

  // Refuses the history for `reason`, a sentence for the operator: from now on it has no folder
  // and nothing is read from it or written to it.
  void refuse(const std::string& reason);
  // Sets the link aside for `reason`, a sentence for the operator: the file it leads to may be
  // read (where the walk found it sound), but not saved; the load keeps the link aside and the
  // history goes on in the program folder. Only for a linked history.
  void set_aside(const std::string& reason);
  // Why the link is set aside; empty when it is not.
  const std::string& set_aside_for() const { return setAside_; }

  // Reads the whole file into `text` (GuardedFile::read), only when it is the file that stood at
  // the name when the history was found here (nothing else has been put there since); the file
  // read is from then on the one that a save replaces. False, with `text` unchanged and `why`
  // receiving the reason (a sentence for the operator), when it cannot.
  bool read(std::string& text, std::string& why);

  // A name in the program folder to keep aside what stands at the name there: the name +
  // ".bad-" + the local date and time, with "-2", "-3"... until nothing stands at it.
  std::string aside_name() const;
  // Renames what stands at the name in the program folder (the link, when there is one: the file
  // it leads to, which others may share, stays as it is) to `keptAs`, a name in the same folder;
  // from then on the history is kept in the program folder itself, and is no longer set aside.
  // False, with errno set, when it cannot.
  bool keep_aside(const std::string& keptAs);

  enum class Save {
    Saved,     // to the file
    KeptAside, // the file had been changed: saved in the program folder instead
    Failed,    // not saved: errno says why
  };
  // Replaces the file with the `length` bytes at `data`, giving it the permissions and, where it
  // may, the user of the file it replaces (platform::Ownership::Kept). Only what the history
  // last read or saved at the name, or found there (see HistoryFile(const GuardedFile&): a
  // folder found there is never written over; a pipe or a device is replaced as it stands), is
  // replaced, or nothing. Where anything else has taken the name since (a file, a link, a
  // folder, a pipe, a socket), or its owner has changed, someone else has put that there: it is
  // left as it is, what stands at the name in the program folder is kept aside (the link, when
  // there is one, else what was put there; see aside_name and keep_aside), and the history is
  // saved there instead: KeptAside, `why` receiving what changed (a sentence for the operator)
  // and `keptAs` the path of what was kept aside. A link set aside is kept aside the same way.
  Save save(const void* data, std::size_t length, std::string& why, std::string& keptAs);

private:
  // What changed at the file's name since the history last found, read or saved a file there:
  // a sentence for the operator; empty when nothing did. `now` receives what stands there.
  std::string changed(platform::Located& now) const;
  // Keeps aside what stands at the name in the program folder for `change` (see save).
  bool go_aside(const std::string& change, std::string& why, std::string& keptAs);

  GuardedFile place_;
  GuardedFile file_;
  bool linked_ = false;
  std::string setAside_;
  // What the history last found, read or saved at the file's name.
  platform::Located known;
};
