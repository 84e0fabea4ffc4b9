/*
 * Names each file by an opened folder descriptor plus its bare name, so every operation goes
 * through platform calls that take the descriptor and the name, never the path. The factories
 * in_folder, guarded and refused each set either a folder or a reason. beside, followed and inside
 * derive further files from one already made, and copies share the one opened folder through a
 * shared pointer. Each operation first checks for a folder: with none, calls that report through
 * errno set ENOENT and fail, queries answer false or Other, and can_replace hands back the stored
 * reason.
 */
#include "GuardedFile.h"

#include "Format.h"
#include "Operator.h"
#include "Translation.h"

#include <glib.h>

#include <cerrno>

namespace {

// Copies a string GLib allocated and frees it, so the result of g_path_get_basename can be passed
// straight in.
std::string take(gchar* text) {
  std::string copy(text);
  g_free(text);
  return copy;
}

} // namespace

GuardedFile GuardedFile::in_folder(const std::string& folder, const std::string& name) {
  GuardedFile file;
  file.name_ = name;
  // The path is only for messages; every later call goes through the descriptor opened below.
  file.path_ = folder + G_DIR_SEPARATOR_S + name;
  platform::Descriptor fd(platform::open_folder(folder.c_str()));
  if (fd.get() == -1)
    file.reason_ = g_strerror(errno);
  else
    file.folder_ = std::make_shared<const platform::Descriptor>(std::move(fd));
  return file;
}

GuardedFile GuardedFile::guarded(const std::string& path, platform::Trust trust) {
  GuardedFile file;
  file.name_ = take(g_path_get_basename(path.c_str()));
  file.path_ = path;
  platform::Changeable changeable;
  platform::Descriptor fd(platform::open_guarded_folder(path.c_str(), trust, changeable));
  if (fd.get() != -1) {
    file.folder_ = std::make_shared<const platform::Descriptor>(std::move(fd));
  } else if (errno != EPERM) {
    file.reason_ = g_strerror(errno);
  } else if (changeable.what == platform::Changeable::What::Folder) {
    file.reason_ = format(gettext("another user may change the folder %1"), changeable.path);
  } else {
    // In a sticky folder only what is theirs is another user's to change: name that, not the
    // folder, which nobody else may change.
    file.reason_ = format(gettext("%1 belongs to another user (user ID %2)"), changeable.path,
                          std::to_string(changeable.owner));
    // Only another user's file marks the result as taken, not one of their folders along the way,
    // so followed can hand it back for its caller to tell apart.
    file.taken_ = changeable.what == platform::Changeable::What::File;
  }
  return file;
}

GuardedFile GuardedFile::refused(const std::string& path, const std::string& reason) {
  GuardedFile file;
  file.name_ = take(g_path_get_basename(path.c_str()));
  file.path_ = path;
  file.reason_ = reason;
  return file;
}

GuardedFile GuardedFile::beside(const std::string& name) const {
  GuardedFile file = *this;
  file.name_ = name;
  // Cuts this file's name off the end of its path and appends the new one: path /opt/p/a.cfg with
  // name a.cfg and new name b.cfg gives /opt/p/b.cfg. The copy of *this keeps the same opened
  // folder.
  file.path_ = path_.substr(0, path_.size() - name_.size()) + name;
  return file;
}

GuardedFile GuardedFile::followed(bool& linked) const {
  std::string target;
  linked = read_link(target);
  if (!linked)
    return *this;
  // A relative target counts from this file's folder: path /opt/p/x.cfg with target ../etc/x.cfg
  // gives /opt/p/../etc/x.cfg, passed as it is to the guarded walk.
  const std::string path = g_path_is_absolute(target.c_str())
                               ? target
                               : path_.substr(0, path_.size() - name_.size()) + target;
  const GuardedFile behind = guarded(path, platform::Trust::ProgramsOwn);
  // A taken file goes back as the walk made it, with its own path and reason, before the no-folder
  // check below would turn it into an ordinary refusal under this file's path.
  if (behind.taken())
    return behind;
  if (!behind.has_folder())
    return refused(path_, format(gettext("it leads to %1: %2"), path, behind.reason()));
  // Only one link is followed: a target that is a link itself is refused rather than read through.
  if (behind.standing() == platform::Standing::Link)
    return refused(path_, format(gettext("it leads to %1, which is a link itself"), path));
  return behind;
}

bool GuardedFile::lands_on(const GuardedFile& other) const {
  bool same = false;
  // `same` is read only after same_file_at returned 0; the chain stops first at a missing folder
  // on either side or a failing call.
  return folder_ != nullptr && other.folder_ != nullptr &&
         platform::same_file_at(folder_->get(), name_.c_str(), other.folder_->get(),
                                other.name_.c_str(), same) == 0 &&
         same;
}

bool GuardedFile::lies_within(const GuardedFile& other) const {
  bool within = false;
  return folder_ != nullptr && other.folder_ != nullptr &&
         platform::folder_within(folder_->get(), other.folder_->get(), within) == 0 && within;
}

bool GuardedFile::leads_within(const GuardedFile& other) const {
  bool within = false;
  return folder_ != nullptr && other.folder_ != nullptr &&
         platform::link_leads_within(folder_->get(), name_.c_str(), other.folder_->get(), within) ==
             0 &&
         within;
}

bool GuardedFile::trusts_owner(uid_t owner) const {
  bool trusted = false;
  return folder_ != nullptr && platform::owner_trusted_at(folder_->get(), owner, trusted) == 0 &&
         trusted;
}

platform::Standing GuardedFile::standing() const {
  platform::Standing standing = platform::Standing::Other;
  // A failing call also answers Other, so a failure reads the same as an entry of another kind.
  if (folder_ == nullptr || platform::standing_at(folder_->get(), name_.c_str(), standing) != 0)
    return platform::Standing::Other;
  return standing;
}

bool GuardedFile::read_link(std::string& target) const {
  if (folder_ == nullptr) {
    errno = ENOENT;
    return false;
  }
  return platform::read_link_at(folder_->get(), name_.c_str(), target) == 0;
}

bool GuardedFile::locate(platform::Located& found) const {
  if (folder_ == nullptr) {
    errno = ENOENT;
    return false;
  }
  return platform::locate_at(folder_->get(), name_.c_str(), found) == 0;
}

bool GuardedFile::read(std::string& text) const {
  platform::Located read;
  return this->read(text, read);
}

bool GuardedFile::read(std::string& text, platform::Located& read) const {
  if (folder_ == nullptr) {
    errno = ENOENT;
    return false;
  }
  const platform::Descriptor fd(platform::open_at_for_reading(folder_->get(), name_.c_str()));
  std::string contents;
  platform::Located file;
  // Nothing is stored until opening, reading and locating all succeed, which keeps `text` and
  // `read` unchanged on failure; locating the open descriptor describes the very file read,
  // whatever stands at the name by then.
  if (fd.get() == -1 || platform::read_to_end(fd.get(), contents) != 0 ||
      platform::locate_open(fd.get(), file) != 0)
    return false;
  text = std::move(contents);
  read = file;
  return true;
}

bool GuardedFile::replace(const void* data, std::size_t length, platform::Ownership ownership,
                          platform::Located* made, platform::Replacing replacing) const {
  if (folder_ == nullptr) {
    errno = ENOENT;
    return false;
  }
  return platform::replace_file_at(folder_->get(), name_.c_str(), data, length, ownership, made,
                                   replacing) == 0;
}

bool GuardedFile::can_replace(std::string& why) const {
  if (folder_ == nullptr) {
    why = reason_;
    return false;
  }
  if (standing() == platform::Standing::Other) {
    why = gettext("it is not a regular file");
    return false;
  }
  // Only a new file in its folder proves that the folder takes one: its permissions and a
  // read-only file system both show here.
  if (platform::try_new_file_at(folder_->get(), name_.c_str()) != 0) {
    why = g_strerror(errno);
    return false;
  }
  return true;
}

int GuardedFile::open_for_writing() const {
  if (folder_ == nullptr) {
    errno = ENOENT;
    return -1;
  }
  return platform::open_at_for_writing(folder_->get(), name_.c_str());
}

bool GuardedFile::rename(const std::string& name) const {
  if (folder_ == nullptr) {
    errno = ENOENT;
    return false;
  }
  return platform::rename_at(folder_->get(), name_.c_str(), name.c_str()) == 0;
}

bool GuardedFile::remove_temporaries(std::vector<std::string>& removed) const {
  if (folder_ == nullptr) {
    errno = ENOENT;
    return false;
  }
  std::vector<std::string> names;
  // Names found are reported even when the call fails, each turned into a full path by beside;
  // `removed` is appended to, never cleared.
  const bool done = platform::remove_temporaries_at(folder_->get(), name_.c_str(), names) == 0;
  for (const std::string& name : names)
    removed.push_back(beside(name).path());
  return done;
}

GuardedFile GuardedFile::inside() const {
  GuardedFile file;
  file.name_ = ".";
  // The result names the folder itself: path /var/x gives /var/x/., and beside("a") on it cuts the
  // "." to give /var/x/a.
  file.path_ = path_ + G_DIR_SEPARATOR_S + file.name_;
  if (folder_ == nullptr) {
    file.reason_ = reason_;
    return file;
  }
  platform::Descriptor fd(platform::open_folder_at(folder_->get(), name_.c_str()));
  if (fd.get() == -1)
    file.reason_ = g_strerror(errno);
  else
    file.folder_ = std::make_shared<const platform::Descriptor>(std::move(fd));
  return file;
}

bool GuardedFile::let_desktop_through() const {
  return folder_ != nullptr && platform::let_desktop_through(folder_->get());
}

bool GuardedFile::remove_files() const {
  if (folder_ == nullptr) {
    errno = ENOENT;
    return false;
  }
  return platform::remove_files_in(folder_->get()) == 0;
}

bool GuardedFile::remove_folder(const GuardedFile& inner) const {
  if (folder_ == nullptr || inner.folder_ == nullptr) {
    errno = ENOENT;
    return false;
  }
  return platform::remove_empty_folder_at(folder_->get(), name_.c_str(), inner.folder_->get()) == 0;
}

platform::ProgramLock GuardedFile::hold() const {
  return platform::ProgramLock(folder_ != nullptr ? folder_->get() : -1, name_);
}
