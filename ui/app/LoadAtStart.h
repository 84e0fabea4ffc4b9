// What start-up loads of the files the program keeps beside it, over its main window, and what
// it tells the operator of them.
#pragma once

#include "HistoryFile.h"

#include <gtk/gtk.h>

#include <string>

// Loads the wipe history of earlier runs from `history` into MainLog, telling the operator over
// `window`, with the reason, when the file could not be read (it is kept aside then, or left as
// it is when even that fails, which is told with its reason too), or when its link was set aside
// (the link is kept aside, and the history goes on in the program folder). Returns false when
// the file could be neither loaded nor kept aside: saving over it would destroy it. A failure
// that throws is thrown on with the step named in its text.
bool load_history(HistoryFile& history, GtkWindow* window);

// Tells the operator over `window` that the settings file `path` could not be loaded and that
// the default settings stand in for it; nothing when `path` is empty (they loaded, or there
// were none). Settings that could not be loaded must be told before anything offers to save
// the settings over the file. Where the file was refused, `refusal` says why (see KeptFile),
// and the box says that nothing is saved there either.
void tell_unusable_settings(const std::string& path, const std::string& refusal, GtkWindow* window);
