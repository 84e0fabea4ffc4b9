#include "HistoryFile.h"

#include "Format.h"
#include "LocalTime.h"
#include "Translation.h"

#include <glib.h>

#include <cerrno>

HistoryFile::HistoryFile(const std::string& folder, const std::string& file)
    : place_(GuardedFile::in_folder(folder, file)) {
  file_ = place_.followed(linked_);
  // Anyone may add files where it lies: the user who made it first holds the name, which is no
  // reason to record no wipe. Nothing is read from it nor written to it.
  if (file_.taken())
    setAside_ = file_.reason();
  file_.locate(known);
}

HistoryFile::HistoryFile(const GuardedFile& file) : place_(file), file_(file) {
  file_.locate(known);
}

void HistoryFile::refuse(const std::string& reason) {
  file_ = GuardedFile::refused(place_.path(), reason);
  setAside_.clear();
}

void HistoryFile::set_aside(const std::string& reason) {
  if (linked_ && !refused())
    setAside_ = reason;
}

bool HistoryFile::read(std::string& text, std::string& why) {
  std::string contents;
  platform::Located read;
  if (!file_.read(contents, read)) {
    why = errno == EINVAL ? gettext("it is not a regular file") : g_strerror(errno);
    return false;
  }
  // Another user may have made the file where others may add files (a sticky folder) after it
  // was found missing, or put another in its place: what they wrote is no record of this program.
  if (known.standing != platform::Standing::RegularFile)
    why = gettext("a file has been put at its name");
  else if (read.device != known.device || read.inode != known.inode || read.owner != known.owner)
    why = gettext("it is not the file that the program found at start");
  else {
    text = std::move(contents);
    known = read;
    return true;
  }
  return false;
}

std::string HistoryFile::aside_name() const {
  const std::string base =
      place_.name() + ".bad-" + format_local_time_or_number(current_time(), "%Y%m%d-%H%M%S");
  std::string name = base;
  for (int n = 2; place_.beside(name).standing() != platform::Standing::Nothing; ++n)
    name = base + "-" + std::to_string(n);
  return name;
}

bool HistoryFile::keep_aside(const std::string& keptAs) {
  if (!place_.rename(keptAs))
    return false;
  file_ = place_;
  linked_ = false;
  setAside_.clear();
  known = platform::Located{};
  return true;
}

std::string HistoryFile::changed(platform::Located& now) const {
  now = platform::Located{};
  if (!setAside_.empty())
    return setAside_;
  if (!file_.locate(now) || now.standing == platform::Standing::Nothing)
    return ""; // nothing stands there (or it cannot be told): the save makes the file
  if (now.standing == known.standing && now.device == known.device && now.inode == known.inode &&
      now.owner == known.owner)
    return ""; // what the history read, saved or found there
  // Whatever else stands there now, a folder or a pipe as much as a file, someone put it there:
  // a save over it would take it from them, or fail and leave the records unsaved.
  if (known.standing == platform::Standing::Nothing)
    return now.standing == platform::Standing::Other
               ? gettext("something other than a file has been put at its name")
               : gettext("a file has been put at its name");
  return gettext("it is not the file that the program read or saved last");
}

bool HistoryFile::go_aside(const std::string& change, std::string& why, std::string& keptAs) {
  const std::string aside = aside_name();
  if (!keep_aside(aside))
    return false;
  why = change;
  keptAs = place_.beside(aside).path();
  return true;
}

HistoryFile::Save HistoryFile::save(const void* data, std::size_t length, std::string& why,
                                    std::string& keptAs) {
  platform::Located now;
  std::string change = changed(now);
  if (!change.empty()) {
    if (!go_aside(change, why, keptAs))
      return Save::Failed;
    now = platform::Located{}; // the name in the program folder is free now
  }
  // Where nothing stands, another user may put something while the new file is written (a
  // file, a folder, a pipe where anyone may add files): the new file never takes it from them.
  const platform::Replacing replacing = now.standing == platform::Standing::Nothing
                                            ? platform::Replacing::Nothing
                                            : platform::Replacing::Anything;
  platform::Located made;
  if (!file_.replace(data, length, platform::Ownership::Kept, &made, replacing)) {
    if (errno != EEXIST || !change.empty())
      return Save::Failed;
    change = changed(now);
    if (change.empty()) {
      errno = EEXIST;
      return Save::Failed;
    }
    if (!go_aside(change, why, keptAs) || !file_.replace(data, length, platform::Ownership::Kept,
                                                         &made, platform::Replacing::Nothing))
      return Save::Failed;
  }
  known = made;
  return change.empty() ? Save::Saved : Save::KeptAside;
}
