// A file that the program keeps under a name of its own folder and reads as root: its
// configuration, its settings. An administrator may make that name a symbolic link, to keep
// the file elsewhere (one file for several program folders, say). Only that one link is
// followed, once, when the file is found (GuardedFile::followed): the file it leads to must be
// no link itself and lie in a folder that no user but root and the program's own may change,
// along a way that no other user may change either. Otherwise the file is refused: nothing is
// read from it or written to it, and its reason says why.
//
// What is read must also be the file of someone who may change its folder anyway (root, the
// program's own user or the folder's owner): another user's file there, also one that they
// made after the file was found where others may add files (a folder sticky as /tmp), is
// theirs to change, and refuses the file from then on. A save replaces only such a file, or
// nothing. Every read and save names the file in its folder, opened once here, so that a link
// swapped in later redirects none of them.
#pragma once

#include "GuardedFile.h"

#include <cstddef>
#include <string>

class KeptFile {
public:
  // No file: refused, every read and save fails.
  KeptFile() = default;
  // `name` in the program folder `folder` (its real path, taken as it is: whoever may change it
  // may change the program itself), or the file an administrator's link there leads to.
  KeptFile(const std::string& folder, const std::string& name);

  // The name in the program folder: the link itself when there is one.
  const GuardedFile& place() const { return place_; }
  // The file read and saved: the one the link leads to when there is one. Refused (no folder)
  // with a reason that names the file the link leads to, its path that of the place.
  const GuardedFile& file() const { return file_; }
  // Whether the name in the program folder was a link when the file was found.
  bool linked() const { return linked_; }
  // Whether the name in the program folder is still the link it was when the file was found
  // (not one put in its place since, nor a file).
  bool still_linked() const;
  bool refused() const { return !file_.has_folder(); }
  // Why it is refused: a sentence for the operator.
  const std::string& reason() const { return file_.reason(); }

  enum class Read {
    Read,    // `text` holds the file
    Nothing, // nothing stands at the name: a first run
    Failed,  // it cannot be read (no regular file, a failing call): `why` says why
    Refused, // it is refused, now or since it was found: `why` says why
  };
  // Reads the whole file into `text` (unchanged unless Read). Where the file read, or what
  // stands at its name, is another user's (see above), the file is refused from now on.
  Read read(std::string& text, std::string& why);

  // Replaces the file with the `length` bytes at `data` in one step, keeping the permissions
  // and user of the file it replaces (platform::Ownership::Kept). Only a regular file of someone
  // who may change its folder anyway is replaced, or nothing: another user's file there refuses
  // the file from now on, and a link or what is no regular file is left as it is. False, with
  // `why` receiving the reason (a sentence for the operator), when it cannot.
  bool save(const void* data, std::size_t length, std::string& why);

private:
  // Refuses the file when `found` at its name is another user's; true then, `why` receiving the
  // reason.
  bool refuse_if_theirs(const platform::Located& found, std::string& why);

  GuardedFile place_;
  GuardedFile file_;
  bool linked_ = false;
  // What stood at the name in the program folder when the file was found.
  platform::Located found;
};
