// A file named in its folder, which was opened once: every read, save and rename names the file
// in that folder, so that nothing put in place of its path afterwards (a link, another folder)
// redirects them. The program runs as root; a file it keeps open to change for a long time, as
// the wipe history, is held so.
#pragma once

#include "Folders.h"
#include "ProgramLock.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class GuardedFile {
public:
  // No file: kept in nothing, every call fails.
  GuardedFile() = default;

  // `name` in the folder `folder` (UTF-8), the folder opened now as it is: one of the program's
  // own, which whoever may change may change the program itself. When it cannot be opened the
  // file has no folder, and reason() says why.
  static GuardedFile in_folder(const std::string& folder, const std::string& name);
  // The file `path` (UTF-8), its folder found by a guarded walk that trusts root and the users
  // that `trust` names (platform::open_guarded_folder). When the walk refuses, the file has no
  // folder, and reason() says why.
  static GuardedFile guarded(const std::string& path, platform::Trust trust);
  // The file `path`, refused for `reason`: it has no folder.
  static GuardedFile refused(const std::string& path, const std::string& reason);

  // The file `name` in the same folder, opened once for both; refused as this one is when this
  // one has no folder.
  GuardedFile beside(const std::string& name) const;
  // The file that this name stands for: this one, or, where a symbolic link stands at the name
  // (an administrator's, to keep the file elsewhere), the file it leads to, its folder found by
  // a guarded walk that trusts root and the program's own user (a target that is no absolute
  // path counts from this file's folder). Only that one link is followed: the file it leads to
  // is refused when the walk refuses its way or it is a link itself, with a reason that names
  // it, and the refused file's path is this one's; one that another user took where anyone may
  // add files comes as the walk found it (taken, no folder, its own path and reason), for the
  // caller to tell from a refusal. `linked` receives whether a link stands at the name.
  GuardedFile followed(bool& linked) const;

  // The path told to the operator; empty for no file.
  const std::string& path() const { return path_; }
  // The file's own name in its folder.
  const std::string& name() const { return name_; }
  // Whether the folder was opened.
  bool has_folder() const { return folder_ != nullptr; }
  // Why there is no folder: a sentence for the operator.
  const std::string& reason() const { return reason_; }
  // Whether the guarded walk found a sound way, and only the file itself is another user's: they
  // took its name in a folder where anyone may add files (sticky, as /tmp).
  bool taken() const { return taken_; }

  // Whether this file is `other`: the same name in the same folder, however each was reached,
  // or the same regular file under another name (see platform::same_file_at). False when
  // either has no folder, or it cannot be told.
  bool lands_on(const GuardedFile& other) const;
  // Whether this file lies in the folder of `other`, or in a folder below it, as the folders
  // are (platform::folder_within). False when either has no folder, or it cannot be told.
  bool lies_within(const GuardedFile& other) const;
  // Whether what stands at the name is a link that leads into the folder of `other` or below it
  // (platform::link_leads_within). False when either has no folder, or it cannot be told.
  bool leads_within(const GuardedFile& other) const;
  // What stands at the name now; Other when there is no folder or it cannot be told.
  platform::Standing standing() const;
  // Whether a file of `owner` in this file's folder is one that only those who may change the
  // folder could have written (platform::owner_trusted_at). False when there is no folder or it
  // cannot be told.
  bool trusts_owner(uid_t owner) const;
  // The text of the link that stands at the name. False, with errno set, when there is none.
  bool read_link(std::string& target) const;
  // What stands at the name now (platform::locate_at). False, with errno set, when it cannot be
  // told or there is no folder.
  bool locate(platform::Located& found) const;
  // Reads the whole file into `text`. False, with `text` unchanged, when it cannot: also when
  // what stands at the name is no regular file (a link is not followed).
  bool read(std::string& text) const;
  // The same; `read` receives what the file read is.
  bool read(std::string& text, platform::Located& read) const;
  // Replaces the file in one step (platform::replace_file_at); a link at the name is replaced,
  // never followed; with platform::Replacing::Nothing, only nothing is (EEXIST). `made` (when
  // not null) receives what the new file is. False, with errno set, when it cannot.
  bool replace(const void* data, std::size_t length, platform::Ownership ownership,
               platform::Located* made = nullptr,
               platform::Replacing replacing = platform::Replacing::Anything) const;
  // Whether replace can succeed now: there is a folder, it takes a new file, and what stands at
  // the name is a regular file, a link or nothing. When not, `why` receives the reason.
  bool can_replace(std::string& why) const;
  // Opens the file for writing from its start (platform::open_at_for_writing: made when
  // missing, emptied otherwise, only a regular file of no other name, a link at the name not
  // followed). Returns the descriptor, or -1 with errno set.
  int open_for_writing() const;
  // Renames what stands at the name, as it is, to `name` in the same folder; nothing may stand
  // there. False, with errno set, when it cannot.
  bool rename(const std::string& name) const;
  // Removes what saves of this file that were cut short left beside it (see
  // platform::remove_temporaries_at): only the one program that saves it may ask, when none of
  // its saves is under way. `removed` receives their paths. False, with errno set, when it
  // cannot.
  bool remove_temporaries(std::vector<std::string>& removed) const;
  // The folder that stands at the name, opened now as it is (platform::open_folder_at: a link
  // at the name is not followed): the folder of the files named beside the result, which names
  // the folder itself ("."). Refused, with the reason, when it cannot be opened.
  GuardedFile inside() const;
  // Lets the desktop's user pass through this file's folder to the files handed to them, when
  // the program runs as root for another user (platform::let_desktop_through). False when it
  // cannot.
  bool let_desktop_through() const;
  // Removes every entry of this file's folder but folders (platform::remove_files_in: links
  // removed, never followed): the folder opened once, whatever stands at its path by now.
  // False, with errno set, when it cannot.
  bool remove_files() const;
  // Removes the folder that stands at the name when it is empty and is the folder of `inner`
  // (platform::remove_empty_folder_at). False, with errno set, when it cannot.
  bool remove_folder(const GuardedFile& inner) const;
  // Holds the file as a lock for this program alone while the lock lives (platform::ProgramLock;
  // Unavailable, with the reason, when there is no folder).
  platform::ProgramLock hold() const;

private:
  std::shared_ptr<const platform::Descriptor> folder_;
  std::string name_;
  std::string path_;
  std::string reason_;
  bool taken_ = false;
};
