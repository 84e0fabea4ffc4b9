/*
 * Watches MainLog's saves of the wipe history and turns their outcome into error boxes and
 * questions for the operator. The constructor makes the keeper the log's save watch and the
 * destructor takes it away, so the keeper must outlive every save made in between. Save results
 * arrive through saved and kept_aside, which only record state and schedule a box on the main loop
 * (telling, tellingKeptAside). save_at_exit drops those and shows any waiting kept-aside text
 * itself. may_quit and save_at_exit share keep_unsaved, whose answered count keeps wipes already
 * answered for from being asked about twice.
 */
#include "app/HistoryKeeper.h"

#include "DebugLog.h"
#include "Format.h"
#include "Guarded.h"
#include "Translation.h"
#include "gtk/MessageBox.h"
#include "parts/FileSaver.h"

#include <ostream>

HistoryKeeper::HistoryKeeper(MainLog& log, const HistoryFile& history, GtkWindow* window)
    : log(log), path(history.file().path()), refused(history.refused()), window(window) {
  // From here on, each save the log makes is reported to saved and kept_aside.
  log.keep_in(history, this);
}

// An empty GuardedFile and no watch leave the log with no file to save to and no pointer to this
// keeper once it is gone.
HistoryKeeper::~HistoryKeeper() { log.keep_in(GuardedFile(), nullptr); }

bool HistoryKeeper::tell_if_unwritable() {
  std::string why;
  // A refused history is told whatever can_save_kept answers; it is called here only to fill why
  // with a reason.
  if (refused) {
    log.can_save_kept(why);
    debug_log() << "HistoryKeeper.cpp(70): " << path << ": " << why << "\n";
    gtk::message_box(gtk::MessageKind::Error,
                     format(gettext("The wipe log %1 cannot be used: %2.\n\nNothing is read "
                                    "from it or written to it: the wipes finished in this "
                                    "session are not recorded in it."),
                            path, why),
                     window);
    return false;
  }
  if (log.can_save_kept(why))
    return true;
  debug_log() << "HistoryKeeper.cpp(60): " << path << ": " << why << "\n";
  gtk::message_box(gtk::MessageKind::Error,
                   format(gettext("The wipe log %1 cannot be written: %2.\n\nThe wipes "
                                  "finished in this session are not recorded in it until it can "
                                  "be written."),
                          path, why),
                   window);
  return false;
}

bool HistoryKeeper::save_now() { return log.save_kept(); }

bool HistoryKeeper::save_at_exit(bool tell) {
  const bool saved = log.save_kept();
  // Boxes still waiting for the main loop are dropped, so that nothing opens after the exit; the
  // kept-aside text is shown below instead.
  telling.reset();
  tellingKeptAside.reset();
  if (!keptAside.empty() && tell)
    gtk::message_box(gtk::MessageKind::Error, keptAside, window);
  keptAside.clear();
  // A file that cannot be written loses nothing when it lacks no wipe, nor anything the
  // operator has already answered for.
  if (saved || !tell || log.unsaved() <= answered)
    return saved;
  // Example: the operator gave up 3 wipes at may_quit, so answered is 3, and no wipe finished
  // since; unsaved is 3, not above answered, so nothing is asked again. With a fourth wipe
  // unsaved, the question comes back for all 4, with no Stay; the result is whether the file then
  // lacks none.
  keep_unsaved(Staying::NotOffered);
  return log.unsaved() == 0;
}

int HistoryKeeper::unsaved_wipes() const { return static_cast<int>(log.unsaved()); }

// Stay is offered only here, while the operator can still go back into the program.
bool HistoryKeeper::may_quit() { return log.unsaved() == 0 || keep_unsaved(Staying::Offered); }

bool HistoryKeeper::keep_unsaved(Staying staying) {
  // Each round reads the fault again, so a Retry that fails asks with its new reason, and a Retry
  // that succeeds brings unsaved to zero and ends the loop with true.
  while (log.unsaved() > 0) {
    std::string why = log.save_fault();
    // For a refused history, or when the last save left no fault, the reason comes from
    // can_save_kept instead.
    if (refused || why.empty())
      log.can_save_kept(why);
    debug_log() << "HistoryKeeper.cpp(1500): " << log.unsaved() << " unsaved in " << path << ": "
                << why << "\n";
    // A refused history is never written, so it gets no Retry.
    switch (ask_about_unsaved_wipes(window, unsaved_wipes(), path, why,
                                    refused ? Retrying::NotOffered : Retrying::Offered, staying)) {
    case UnsavedAnswer::Stay: return false;
    case UnsavedAnswer::Retry:
      // A failure asks again, with its reason.
      log.save_kept();
      break;
    case UnsavedAnswer::SaveAs:
      // A file that cannot be written is told over the chooser, which stays open; given up,
      // the question comes again.
      if (FileSaver(HistoryFile::name, log.file_text(), window).run()) {
        // Saving as another file leaves the log's unsaved count as it is; answered records that
        // count so that save_at_exit does not ask about these wipes again.
        answered = log.unsaved();
        return true;
      }
      break;
    case UnsavedAnswer::QuitAnyway:
      debug_log() << "HistoryKeeper.cpp(1501): " << log.unsaved() << " given up\n";
      // Given-up wipes count as answered, for the same reason.
      answered = log.unsaved();
      return true;
    }
  }
  return true;
}

void HistoryKeeper::saved(const std::string&, bool saved) {
  // A success ends a run of failures: the next failure is told again, and a box not yet shown is
  // dropped.
  if (saved) {
    failing = false;
    telling.reset();
    return;
  }
  debug_log() << "HistoryKeeper.cpp(37): " << path << ": " << log.save_fault() << "\n";
  // Only the first failure of a run is told, and none for a refused history, which
  // tell_if_unwritable told at start.
  if (failing || refused)
    return;
  failing = true;
  telling.reset(g_idle_add(on_tell, this));
}

gboolean HistoryKeeper::on_tell(gpointer self) {
  auto& keeper = *static_cast<HistoryKeeper*>(self);
  // Returning FALSE removes this idle source, so telling only forgets it rather than removing it
  // again.
  keeper.telling.forget();
  guarded("HistoryKeeper.cpp(47)", "HistoryKeeper.cpp(49)", [&] {
    // The reason is read when the box opens, so it is the latest fault, not necessarily the one
    // that scheduled the box.
    gtk::message_box(gtk::MessageKind::Error,
                     format(gettext("The wipe log cannot be saved to %1: %2.\n\nThe finished "
                                    "wipes are kept in memory and saved again after the next "
                                    "wipe and when the program ends."),
                            keeper.path, keeper.log.save_fault()),
                     keeper.window);
  });
  return FALSE;
}

void HistoryKeeper::kept_aside(const std::string& file, const std::string& why,
                               const std::string& place, const std::string& keptAs) {
  debug_log() << "HistoryKeeper.cpp(90): " << file << ": " << why << "; " << place << " kept as "
              << keptAs << "\n";
  // Later boxes name the place in the program folder, where the history goes on.
  path = place;
  // Through a link, what was kept aside is the link, and the file it led to stays where it is;
  // in the program folder, it is what was put there, renamed.
  keptAside =
      file != place
          ? format(gettext("The wipe log %1 has been changed by someone else: %2.\n\nThe "
                           "program leaves that file as it is. The link to it, %3, has been "
                           "kept as %4, and the wipe log goes on at %3, in the program folder, "
                           "with all its records."),
                   file, why, place, keptAs)
          : format(gettext("The wipe log %1 has been changed by someone else: %2.\n\nWhat "
                           "stood there has been kept, as it was, as %3, and the wipe log goes "
                           "on in a new %1 with all its records."),
                   file, why, keptAs);
  // A second kept-aside before the box opens overwrites keptAside, so only the latest text is
  // told.
  tellingKeptAside.reset(g_idle_add(on_tell_kept_aside, this));
}

gboolean HistoryKeeper::on_tell_kept_aside(gpointer self) {
  auto& keeper = *static_cast<HistoryKeeper*>(self);
  keeper.tellingKeptAside.forget();
  guarded("HistoryKeeper.cpp(97)", "HistoryKeeper.cpp(99)", [&] {
    // The text is copied and cleared before the box opens, so save_at_exit, which shows keptAside
    // whenever it is not empty, does not show it a second time.
    const std::string text = keeper.keptAside;
    keeper.keptAside.clear();
    gtk::message_box(gtk::MessageKind::Error, text, keeper.window);
  });
  return FALSE;
}
