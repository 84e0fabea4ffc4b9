// Where the wipe history is kept: "WipeLog.cfg" in the program folder, or, when an administrator
// made that a symbolic link (to share one history among program folders, say), the file it
// leads to. Only that one link is followed, once: the file it leads to must be no link itself
// and lie in a folder that no user but root and the program's own may change, along a way that
// no other user may change either (a guarded walk, see GuardedFile). Otherwise the history is
// refused: it has no folder, its reason says why, and nothing is read from it or written to it.
// Every read, save and rename names the file in its folder, opened once here, so that a link
// swapped in later redirects none of them. A save replaces only the file that the history read
// or saved there last (or nothing): what someone else has put at the name since is left to
// them, and the history goes on in the program folder.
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
  bool refused() const { return !file_.has_folder(); }

  // Refuses the history for `reason`, a sentence for the operator: from now on it has no folder
  // and nothing is read from it or written to it.
  void refuse(const std::string& reason);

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
  // from then on the history is kept in the program folder itself. False, with errno set, when
  // it cannot.
  bool keep_aside(const std::string& keptAs);

  enum class Save {
    Saved,     // to the file
    KeptAside, // the file had been changed: saved in the program folder instead
    Failed,    // not saved: errno says why
  };
  // Replaces the file with the `length` bytes at `data`, giving it the permissions and, where it
  // may, the user of the file it replaces (platform::Ownership::Kept). Only the file that the
  // history last read or saved there is replaced, or nothing, or what no save can be written
  // over anyway (a folder; a pipe or a device is replaced as it stands). Where another file or a
  // link has taken its name since, or its owner has changed, someone else has put that there:
  // it is left as it is, what stands at the name in the program folder is kept aside (the link,
  // when there is one, else that file; see aside_name and keep_aside), and the history is saved
  // there instead: KeptAside, `why` receiving what changed (a sentence for the operator) and
  // `keptAs` the path of what was kept aside.
  Save save(const void* data, std::size_t length, std::string& why, std::string& keptAs);

private:
  // What changed at the file's name since the history last found, read or saved a file there:
  // a sentence for the operator; empty when nothing did.
  std::string changed() const;

  GuardedFile place_;
  GuardedFile file_;
  bool linked_ = false;
  // What the history last found, read or saved at the file's name.
  platform::Located known;
};
