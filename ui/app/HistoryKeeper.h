// Keeps the wipe history in its file while the program runs. The history saves itself after
// each finished wipe (MainLog::keep_in), so that a crash, a kill or a shutdown loses no wipe;
// this tells the operator, in an error box that names the file and why, when a save fails:
// once, and again only after a save has succeeded in between. The box opens from the main loop,
// never from inside the wipe's own notification. A history that was refused (see HistoryFile)
// is told once, at start, and never saved. A file that someone else changed, which the history
// leaves to them and goes on in the program folder (HistoryFile::save), is told once it is.
// Finished wipes that the file still lacks as the program ends are never dropped unasked: the
// operator has them saved again, saves the wipe log as another file, or gives them up.
#pragma once

#include "GLibOwners.h"
#include "MainLog.h"
#include "app/UnsavedWipes.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <string>

class HistoryKeeper : public MainLog::SaveWatch {
public:
  // Keeps `log` in the file of `history` (MainLog::keep_in); boxes open over `window` (may be
  // null).
  HistoryKeeper(MainLog& log, const HistoryFile& history, GtkWindow* window);
  // `log` keeps itself in no file any more.
  ~HistoryKeeper() override;
  HistoryKeeper(const HistoryKeeper&) = delete;
  HistoryKeeper& operator=(const HistoryKeeper&) = delete;

  // Tells the operator, in an error box that names the file and why, when the history was
  // refused, or when the file cannot be written now (its folder takes no new file, or it is no
  // regular file), so that nobody learns it only at the end. Changes nothing. Returns whether
  // it can be written.
  bool tell_if_unwritable();
  // Saves at once; a failure is told as after a wipe. Returns whether it was saved.
  bool save_now();
  // The save as the program ends. With `tell`, when the file still lacks finished wipes that
  // the operator was not asked about at quit (may_quit), they are asked about now, with no way
  // back into the program. Returns whether the file holds every wipe.
  bool save_at_exit(bool tell);

  // How many finished wipes the file lacks (MainLog::unsaved).
  int unsaved_wipes() const;
  // Whether the program may end now, once the operator has chosen to quit: at once when the
  // file lacks no finished wipe; else the operator is asked (ask_about_unsaved_wipes) until
  // the wipes are saved again or saved as a file of their choice, or the operator gives them up
  // (true) or stays (false).
  bool may_quit();

  void saved(const std::string& path, bool saved) override;
  void kept_aside(const std::string& path, const std::string& why, const std::string& place,
                  const std::string& keptAs) override;

private:
  static gboolean on_tell(gpointer self);
  static gboolean on_tell_kept_aside(gpointer self);
  // Asks about the wipes the file lacks until they are kept or given up; false when the
  // operator stays.
  bool keep_unsaved(Staying staying);

  MainLog& log;
  std::string path;
  // The history was refused: told at start, and nothing is ever written.
  bool refused;
  GtkWindow* window;
  // The last save failed, and that has been told or is about to be.
  bool failing = false;
  // How many unsaved wipes the operator has answered for (saved as another file, or given up).
  std::size_t answered = 0;
  Source telling;
  // What the box says of a file that was changed and kept aside; empty when nothing waits.
  std::string keptAside;
  Source tellingKeptAside;
};
