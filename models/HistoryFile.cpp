#include "HistoryFile.h"

#include "Format.h"
#include "LocalTime.h"
#include "Translation.h"

#include <glib.h>

#include <cerrno>

HistoryFile::HistoryFile(const std::string& folder, const std::string& file)
    : place_(GuardedFile::in_folder(folder, file)) {
  file_ = place_.followed(linked_);
  file_.locate(known);
}

HistoryFile::HistoryFile(const GuardedFile& file) : place_(file), file_(file) {
  file_.locate(known);
}

void HistoryFile::refuse(const std::string& reason) {
  file_ = GuardedFile::refused(place_.path(), reason);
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
  known = platform::Located{};
  return true;
}

std::string HistoryFile::changed() const {
  platform::Located now;
  if (!file_.locate(now) || now.standing == platform::Standing::Nothing ||
      now.standing == platform::Standing::Other)
    return ""; // nobody's history stands there: nothing, or what no save takes (a folder)
  const bool knownFile = known.standing == platform::Standing::RegularFile ||
                         known.standing == platform::Standing::Link;
  if (!knownFile)
    return gettext("a file has been put at its name");
  if (now.standing != known.standing || now.device != known.device || now.inode != known.inode ||
      now.owner != known.owner)
    return gettext("it is not the file that the program read or saved last");
  return "";
}

HistoryFile::Save HistoryFile::save(const void* data, std::size_t length, std::string& why,
                                    std::string& keptAs) {
  const std::string change = changed();
  if (!change.empty()) {
    const std::string aside = aside_name();
    if (!keep_aside(aside))
      return Save::Failed;
    why = change;
    keptAs = place_.beside(aside).path();
  }
  platform::Located made;
  if (!file_.replace(data, length, platform::Ownership::Kept, &made))
    return Save::Failed;
  known = made;
  return change.empty() ? Save::Saved : Save::KeptAside;
}
