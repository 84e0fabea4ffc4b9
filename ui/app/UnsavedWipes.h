// The question about finished wipes that the wipe log's file lacks (its disk is full, say),
// asked as the program ends and before they are lost: the operator has them saved again, saves
// the wipe log as a file of their choice, gives them up, or, where that is offered, stays in
// the program.
#pragma once

#include <gtk/gtk.h>

#include <string>

enum class UnsavedAnswer { Stay, Retry, SaveAs, QuitAnyway };

// Whether saving the wipe log again is worth a try.
enum class Retrying {
  Offered,    // its file may take it once the cause is mended
  NotOffered, // nothing is ever written to it (it was refused)
};

// Whether the operator may go back into the program.
enum class Staying { Offered, NotOffered };

// Asks over `parent` what becomes of `count` finished wipes that the wipe log `path` lacks, for
// the reason `why` (a sentence for the operator, such as the system's "No space left on
// device"). Closing the box or Escape stays where staying is offered, and quits anyway where
// it is not: the program ends either way then.
UnsavedAnswer ask_about_unsaved_wipes(GtkWindow* parent, int count, const std::string& path,
                                      const std::string& why, Retrying retrying, Staying staying);
