// The files the program keeps beside it for itself while it runs: its configuration, its user
// settings, its wipe history and its locks. A file written for the operator (an export, a saved
// log, a picture) never lands on one of them, by whatever name or way it is named: the history
// replaced by an export would be kept aside as unreadable at the next start, and a lock replaced
// would let a second program in.
#pragma once

#include "GuardedFile.h"

#include <optional>
#include <string>
#include <vector>

// What a file of the program's own is.
enum class ProgramFile { Configuration, Settings, History, Lock };

class ProgramFiles {
public:
  // The process-wide list, empty until start-up fills it.
  static ProgramFiles& instance();

  ProgramFiles() = default;

  // Adds `file` (with its folder: a file without one cannot be landed on), of `kind`.
  void add(const GuardedFile& file, ProgramFile kind);

  // Whether `file` lands on one of the program's files other than those of kind `replacing`:
  // it names the same name in the same folder (the folders compared as what they are, whatever
  // way led to them), or it is the same regular file under another name. `why` then receives
  // which one it is, as a reason for the operator.
  bool holds(const GuardedFile& file, std::optional<ProgramFile> replacing, std::string& why) const;

private:
  struct Entry {
    GuardedFile file;
    ProgramFile kind;
  };
  std::vector<Entry> entries;
};
