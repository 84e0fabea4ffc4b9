// The files the program keeps beside it for itself while it runs: its configuration, its user
// settings, its wipe history and its locks, and the program's folder with everything in it. A
// file written for the operator (an export, a saved log, a picture, the debug log) never lands
// on one of them, by whatever name or way it is named: the history replaced by an export would
// be kept aside as unreadable at the next start, a lock replaced would let a second program in,
// and the engine or a data file replaced would keep the program from wiping or from starting.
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
  // Adds the program's folder, the one that holds `file`, with every folder below it.
  void add_folder(const GuardedFile& file);

  // Whether `file` lands on one of the program's files or in the program's folder. It lands on
  // a file when it names the same name in the same folder (the folders compared as what they
  // are, whatever way led to them), or it is the same regular file under another name; in the
  // folder when its own folder is that folder or lies below it, or a link at its name leads
  // there. A file of kind `replacing` is the one file that may be written there, on purpose.
  // `why` then receives what it is, as a reason for the operator.
  bool holds(const GuardedFile& file, std::optional<ProgramFile> replacing, std::string& why) const;

private:
  struct Entry {
    GuardedFile file;
    ProgramFile kind;
  };
  struct Folder {
    GuardedFile file; // a file in it
    std::string path;
  };
  std::vector<Entry> entries;
  std::vector<Folder> folders;
};
