/*
 * Loads the wipe history and reports unusable settings at start-up, choosing a box over the main
 * window from each outcome. load asks MainLog::load_for_start for one of its StartLoad outcomes
 * and picks the box and result from it. load_history wraps load so that an exception names the
 * step in its text. tell_unusable_settings chooses between an error box and an information box by
 * whether a refusal reason was given.
 */
#include "app/LoadAtStart.h"

#include "DebugLog.h"
#include "Format.h"
#include "MainLog.h"
#include "Translation.h"
#include "gtk/MessageBox.h"

#include <ostream>
#include <stdexcept>

namespace {

bool load(HistoryFile& history, GtkWindow* window) {
  // path is the place in the program folder; when that place is a link, it differs from target,
  // the file the link leads to.
  const std::string& path = history.place().path();
  // Where the link led, before the load may keep it aside.
  const std::string target = history.file().path();
  std::string keptAs;
  MainLog::StartFault fault;
  const MainLog::StartLoad loaded = MainLog::instance().load_for_start(history, keptAs, fault);
  // Every outcome but Loaded also leaves the place in the debug log.
  if (loaded != MainLog::StartLoad::Loaded)
    debug_log() << "main.cpp(115): " << path << "\n";
  switch (loaded) {
  case MainLog::StartLoad::Loaded:
    debug_log() << "LoadAtStart.cpp(1400): " << path << ": " << MainLog::instance().entries().size()
                << " entries\n";
    return true;
  case MainLog::StartLoad::LinkKeptAside:
    // The box names the link's target as read before the load, because the link itself is what was
    // kept as keptAs.
    gtk::message_box(gtk::MessageKind::Information,
                     format(gettext("The wipe log %1 cannot be kept up to date: %2.\n\nThe "
                                    "program leaves that file as it is. The link to it, %3, has "
                                    "been kept as %4, and the wipe log goes on at %3, in the "
                                    "program folder."),
                            target, fault.load, path, keptAs),
                     window);
    return true;
  case MainLog::StartLoad::FirstRun:
  case MainLog::StartLoad::Refused: return true; // the keeper tells a refused one
  case MainLog::StartLoad::KeptAside:
    gtk::message_box(gtk::MessageKind::Information,
                     format(gettext("The wipe log %1 cannot be read: %2.\n\nIt has been kept as "
                                    "%3, and a new wipe log starts here."),
                            path, fault.load, keptAs),
                     window);
    return true;
  // The only outcome that stops the start: the unreadable file stays where it is, and saving over
  // it would lose it.
  case MainLog::StartLoad::CannotKeepAside:
    gtk::message_box(gtk::MessageKind::Error,
                     format(gettext("The wipe log %1 cannot be read: %2. It cannot be kept aside "
                                    "either: %3.\n\nIt stays as it is: the wipes of this "
                                    "session are not added to it."),
                            path, fault.load, fault.keepAside),
                     window);
    return false;
  }
  // Reached only with a value that matches no enumerator; it is treated as a failure.
  return false;
}

} // namespace

bool load_history(HistoryFile& history, GtkWindow* window) {
  // Example: a load that throws "out of memory" is thrown on as "out of memory (loading the wipe
  // log " followed by the place's path and ")".
  try {
    return load(history, window);
  } catch (const std::exception& e) {
    // The line on standard error names the failure alone: the step tells where it came.
    throw std::runtime_error(std::string(e.what()) + " (loading the wipe log " +
                             history.place().path() + ")");
  }
}

void tell_unusable_settings(const std::string& path, const std::string& refusal,
                            GtkWindow* window) {
  if (path.empty())
    return;
  // A refusal is an error, because the file stays untouched all run; without one the file was only
  // unreadable, which gets an information box, and saving the settings later replaces it.
  if (!refusal.empty()) {
    debug_log() << "LoadAtStart.cpp(1300): " << path << ": " << refusal << "\n";
    gtk::message_box(gtk::MessageKind::Error,
                     format(gettext("The settings %1 cannot be used: %2.\n\nThe program starts "
                                    "with the default settings. Nothing is read from that file "
                                    "or saved to it while the program runs."),
                            path, refusal),
                     window);
    return;
  }
  debug_log() << "main.cpp(131): " << path << "\n";
  gtk::message_box(gtk::MessageKind::Information,
                   format(gettext("The settings %1 cannot be read.\n\nThe program starts with "
                                  "the default settings; saving the settings replaces the file."),
                          path),
                   window);
}
