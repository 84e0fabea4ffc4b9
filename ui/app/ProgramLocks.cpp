#include "app/ProgramLocks.h"

#include "DebugLog.h"
#include "Format.h"
#include "KeptFile.h"
#include "ProgramConfig.h"
#include "ProgramFiles.h"
#include "Translation.h"
#include "gtk/MessageBox.h"

#include <glib.h>

#include <cerrno>
#include <ostream>

namespace {

// The debug-log lines that say how a lock stands, by their identifiers.
struct LockLines {
  const char* held;
  const char* unavailable;
  const char* heldElsewhere;
  const char* noFile;
  const char* foreign;
};

// Whose the Foreign `lock` is, for the debug log: the user that owns it, "held by" the user whose
// process holds it, or "held unseen".
std::string whose(const platform::ProgramLock& lock) {
  switch (lock.foreign()) {
  case platform::ProgramLock::Foreign::File: break;
  case platform::ProgramLock::Foreign::Holder: return "held by " + std::to_string(lock.owner());
  case platform::ProgramLock::Foreign::Unseen: return "held unseen";
  }
  return std::to_string(lock.owner());
}

// Logs how `lock` on `path` stands. Returns "" when the program may run; else, after telling the
// operator, the line on standard error: `held` when another program holds the lock (told as
// `refusal`), or what stands at its name when that is no regular file. A lock that cannot be
// had at all, and one of another user's, which is nobody's lock, are only logged.
std::string hold(const platform::ProgramLock& lock, const std::string& path, const LockLines& lines,
                 const std::string& refusal, const std::string& held) {
  switch (lock.state()) {
  case platform::ProgramLock::State::Held: debug_log() << lines.held << path << "\n"; return "";
  case platform::ProgramLock::State::Unavailable:
    debug_log() << lines.unavailable << path << ": " << lock.reason() << "\n";
    return "";
  case platform::ProgramLock::State::Foreign:
    debug_log() << lines.foreign << path << ": " << whose(lock) << "\n";
    return "";
  case platform::ProgramLock::State::NoFile:
    debug_log() << lines.noFile << path << "\n";
    gtk::message_box(gtk::MessageKind::Error,
                     format(gettext("The lock %1 is not a regular file: %2 takes it as held by "
                                    "another program.\n\nTwo programs on one wipe log would "
                                    "write over each other's records. If no other program runs, "
                                    "remove %1 and start again."),
                            path, program_config().get_string("Program Name")),
                     nullptr);
    return "the lock " + path + " is not a regular file";
  case platform::ProgramLock::State::HeldElsewhere: break;
  }
  debug_log() << lines.heldElsewhere << path << "\n";
  gtk::message_box(gtk::MessageKind::Error, refusal, nullptr);
  return held;
}

// Why the history cannot be used when `lock` on `path` is another user's: a sentence for the
// operator.
std::string foreign_lock(const platform::ProgramLock& lock, const std::string& path) {
  switch (lock.foreign()) {
  case platform::ProgramLock::Foreign::File: break;
  case platform::ProgramLock::Foreign::Holder:
    return format(gettext("the lock %1 is held by a process of another user (user ID %2)"), path,
                  std::to_string(lock.owner()));
  case platform::ProgramLock::Foreign::Unseen:
    return format(gettext("the lock %1 is held, but no process can be seen to hold it"), path);
  }
  return format(gettext("the lock %1 belongs to another user (user ID %2)"), path,
                std::to_string(lock.owner()));
}

// The program that holds the lock beside `file` is the only one that saves it, and none of its
// saves is under way yet: what a save cut short left beside the file goes.
void remove_temporaries(const GuardedFile& file) {
  std::vector<std::string> removed;
  if (!file.remove_temporaries(removed))
    debug_log() << "ProgramLocks.cpp(102): " << file.path() << ": " << g_strerror(errno) << "\n";
  for (const std::string& path : removed)
    debug_log() << "ProgramLocks.cpp(100): " << path << "\n";
}

// The lock of the program folder, beside the history's name there.
GuardedFile folder_lock(const GuardedFile& place) { return place.beside("wipedesk.lock"); }

// The lock of the history `file`, beside it.
GuardedFile lock_beside(const GuardedFile& file) { return file.beside(file.name() + ".lock"); }

std::string take(gchar* text) {
  std::string copy(text);
  g_free(text);
  return copy;
}

} // namespace

void list_program_files(const std::string& configuration) {
  const std::string folder = take(g_path_get_dirname(configuration.c_str()));
  const HistoryFile history(folder);
  ProgramFiles& own = ProgramFiles::instance();
  const GuardedFile& place = history.place();
  // The configuration and the settings, and what an administrator's link there leads to.
  const KeptFile config(folder, take(g_path_get_basename(configuration.c_str())));
  own.add(config.place(), ProgramFile::Configuration);
  own.add(config.file(), ProgramFile::Configuration);
  const KeptFile settings(folder, "settings.cfg");
  own.add(settings.place(), ProgramFile::Settings);
  own.add(settings.file(), ProgramFile::Settings);
  own.add(place, ProgramFile::History);
  own.add(history.file(), ProgramFile::History);
  own.add(folder_lock(place), ProgramFile::Lock);
  own.add(lock_beside(place), ProgramFile::Lock);
  if (history.linked())
    own.add(lock_beside(history.file()), ProgramFile::Lock);
  own.add_folder(place);
}

ProgramLocks::ProgramLocks(const std::string& configuration, HistoryFile& history) {
  const std::string& name = program_config().get_string("Program Name");
  const std::string folder = take(g_path_get_dirname(configuration.c_str()));
  const GuardedFile& place = history.place();
  const GuardedFile folderFile = folder_lock(place);
  folderLock.emplace(folderFile.hold());
  refusal_ = hold(*folderLock, folderFile.path(),
                  {"main.cpp(62): ", "main.cpp(63): ", "main.cpp(64): ", "main.cpp(65): ",
                   "ProgramLocks.cpp(62): "},
                  format(gettext("%1 is already running from the folder %2.\n\nBoth would keep "
                                 "their wipe log there, and one would write over the records "
                                 "of the other. Use the program that runs, or quit it first."),
                         name, folder),
                  "already running from " + folder);
  if (!held() || history.refused())
    return; // a refused history is never read nor written
  // Whoever holds the folder's lock that way could be a program of this folder that nobody can
  // tell from another user's: the history is used as one that cannot be.
  if (folderLock->state() == platform::ProgramLock::State::Foreign) {
    history.refuse(foreign_lock(*folderLock, folderFile.path()));
    return;
  }
  // The history is held by a lock beside the file it is, which another program folder's link may
  // lead to as well; and, when it is a link, beside that link too, since a history kept aside
  // (the file the link leads to cannot be read) goes on in the program folder under its name.
  // Beside what a link leads to only where that is a file, or nothing yet: a device, a folder or
  // a pipe there is never read nor written (the history is kept aside at its load), and nothing
  // is made or removed beside it, in a folder that is not the program's.
  std::vector<GuardedFile> files = {place};
  // A link already set aside (another user took the name it leads to) leads to nothing of
  // the program's: nothing is made beside it.
  if (history.linked() && history.set_aside_for().empty()) {
    const platform::Standing standing = history.file().standing();
    if (standing == platform::Standing::RegularFile || standing == platform::Standing::Nothing)
      files.push_back(history.file());
    else
      debug_log() << "ProgramLocks.cpp(134): " << history.file().path() << "\n";
  }
  historyLocks.reserve(files.size());
  for (const GuardedFile& file : files) {
    const GuardedFile lockFile = lock_beside(file);
    historyLocks.push_back(lockFile.hold());
    const platform::ProgramLock& lock = historyLocks.back();
    refusal_ = hold(lock, lockFile.path(),
                    {"main.cpp(127): ", "main.cpp(128): ", "main.cpp(129): ", "main.cpp(130): ",
                     "ProgramLocks.cpp(87): "},
                    format(gettext("%1 is already running with the wipe log %2.\n\nBoth would "
                                   "keep their records there, and one would write over the "
                                   "records of the other. Use the program that runs, or quit it "
                                   "first."),
                           name, file.path()),
                    "already running with the wipe log of " + folder);
    if (!held())
      return;
    if (lock.state() == platform::ProgramLock::State::Held)
      remove_temporaries(file);
    if (lock.state() != platform::ProgramLock::State::Foreign)
      continue;
    // Whoever put it there, or holds it so, could keep every program from the history, or take
    // the lock away from under this one. Beside the file a link leads to (where others may add
    // files, as a shared folder), that is no reason to record no wipe: the link goes aside, and
    // the history goes on in the program folder, under the lock already held there. In the
    // program folder itself the history is used as one that cannot be.
    const std::string why = foreign_lock(lock, lockFile.path());
    const bool besideWhatTheLinkLeadsTo = &file != &files.front();
    if (besideWhatTheLinkLeadsTo) {
      debug_log() << "ProgramLocks.cpp(1400): " << history.place().path() << ": " << why << "\n";
      history.set_aside(why);
    } else {
      history.refuse(why);
    }
    return;
  }
}
