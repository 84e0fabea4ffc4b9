#include "ProgramFiles.h"

#include "Format.h"
#include "Translation.h"

ProgramFiles& ProgramFiles::instance() {
  static ProgramFiles files;
  return files;
}

void ProgramFiles::add(const GuardedFile& file, ProgramFile kind) {
  if (file.has_folder())
    entries.push_back({file, kind});
}

bool ProgramFiles::holds(const GuardedFile& file, std::optional<ProgramFile> replacing,
                         std::string& why) const {
  for (const Entry& entry : entries) {
    if (entry.kind == replacing || !file.lands_on(entry.file))
      continue;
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
  return false;
}
