#include "KeptFile.h"

#include "Format.h"
#include "Translation.h"

#include <glib.h>

#include <cerrno>

KeptFile::KeptFile(const std::string& folder, const std::string& name)
    : place_(GuardedFile::in_folder(folder, name)) {
  // What stands at the name is recorded before the link is followed, so still_linked can later
  // compare its device and inode.
  place_.locate(found);
  file_ = place_.followed(linked_);
  // A file that another user took is theirs to change: refused as any other way of theirs.
  if (file_.taken())
    file_ = GuardedFile::refused(
        place_.path(), format(gettext("it leads to %1: %2"), file_.path(), file_.reason()));
}

bool KeptFile::still_linked() const {
  platform::Located now;
  return linked_ && place_.locate(now) && now.standing == platform::Standing::Link &&
         now.device == found.device && now.inode == found.inode;
}

bool KeptFile::refuse_if_theirs(const platform::Located& found, std::string& why) {
  if (found.standing == platform::Standing::Nothing || file_.trusts_owner(found.owner))
    return false;
  const std::string owner = std::to_string(found.owner);
  why = linked_ ? format(gettext("it leads to %1, which belongs to another user (user ID %2)"),
                         file_.path(), owner)
                : format(gettext("it belongs to another user (user ID %1)"), owner);
  file_ = GuardedFile::refused(place_.path(), why);
  return true;
}

KeptFile::Read KeptFile::read(std::string& text, std::string& why) {
  if (refused()) {
    why = reason();
    return Read::Refused;
  }
  std::string contents;
  platform::Located read;
  if (!file_.read(contents, read)) {
    // errno is saved before locate can overwrite it; another user's entry at the name outranks
    // both a missing file and a failed read.
    const int error = errno;
    platform::Located there;
    if (file_.locate(there) && refuse_if_theirs(there, why))
      return Read::Refused;
    if (error == ENOENT)
      return Read::Nothing;
    why = error == EINVAL ? gettext("it is not a regular file") : g_strerror(error);
    return Read::Failed;
  }
  if (refuse_if_theirs(read, why))
    return Read::Refused;
  text = std::move(contents);
  return Read::Read;
}

bool KeptFile::save(const void* data, std::size_t length, std::string& why) {
  if (refused()) {
    why = reason();
    return false;
  }
  platform::Located there;
  if (!file_.locate(there)) {
    why = g_strerror(errno);
    return false;
  }
  // The owner is checked before the kind, so another user's entry that is no regular file refuses
  // the file for good instead of failing only this save.
  if (refuse_if_theirs(there, why))
    return false;
  if (there.standing != platform::Standing::Nothing &&
      there.standing != platform::Standing::RegularFile) {
    why = gettext("it is not a regular file");
    return false;
  }
  if (!file_.replace(data, length, platform::Ownership::Kept)) {
    why = g_strerror(errno);
    return false;
  }
  return true;
}
