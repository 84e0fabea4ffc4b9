/*
 * Keeps the process-wide record of the program's own files and folders, filled by add and
 * add_folder, and answers through holds whether a file written for the operator would land on one
 * of them. Only files with an opened folder are recorded, since every comparison works on folder
 * descriptors.
 */
#include "ProgramFiles.h"

#include "Format.h"
#include "Translation.h"

#include <algorithm>

ProgramFiles& ProgramFiles::instance() {
  static ProgramFiles files;
  return files;
}

void ProgramFiles::add(const GuardedFile& file, ProgramFile kind) {
  if (file.has_folder())
    entries.push_back({file, kind});
}

void ProgramFiles::add_folder(const GuardedFile& file) {
  if (!file.has_folder())
    return;
  // The folder's path as the program found it: the file's name stands after its last "/".
  const std::string& path = file.path();
  // std::min keeps the cut at 0 when the name and its separator are longer than the path:
  // /opt/p/a.cfg with name a.cfg gives 12 - 6 = 6, so /opt/p.
  const std::size_t cut = path.size() - std::min(path.size(), file.name().size() + 1);
  folders.push_back({file, path.substr(0, cut)});
}

bool ProgramFiles::holds(const GuardedFile& file, std::optional<ProgramFile> replacing,
                         std::string& why) const {
  bool replaces = false;
  for (const Entry& entry : entries) {
    if (!file.lands_on(entry.file))
      continue;
    // A match of the kind being replaced is noted but refuses nothing; any other match refuses at
    // once, whatever matched before.
    if (entry.kind == replacing) {
      replaces = true;
      continue;
    }
    switch (entry.kind) {
    case ProgramFile::Configuration:
      why = format(gettext("it is the program's configuration %1"), entry.file.path());
      break;
    case ProgramFile::Settings:
      why = format(gettext("it is the program's settings file %1"), entry.file.path());
      break;
    case ProgramFile::History:
      why = format(gettext("it is the program's wipe log %1"), entry.file.path());
      break;
    case ProgramFile::Lock:
      why = format(gettext("it is the program's lock %1"), entry.file.path());
      break;
    }
    return true;
  }
  // A file that is the one being replaced is not refused for the folder it lies in.
  if (replaces)
    return false;
  for (const Folder& folder : folders) {
    if (file.lies_within(folder.file)) {
      why = format(gettext("it is in the program's folder %1"), folder.path);
      return true;
    }
    if (file.leads_within(folder.file)) {
      why = format(gettext("it leads into the program's folder %1"), folder.path);
      return true;
    }
  }
  return false;
}
