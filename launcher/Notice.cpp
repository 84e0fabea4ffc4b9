/*
 * Builds the translated texts that the launcher shows when it cannot start its program, and shows
 * them to the operator. use_catalogues binds the CVW message catalogue under the program's
 * lib/locale folder, and it must run before any text is built for gettext to find the
 * translations. elevation_failure_text chooses a message and a piece of advice for each outcome of
 * asking for administrator rights, and adds pkexec's own reason when there is one. tell_operator
 * writes a text to standard error and, when GTK can start, also shows it in a modal error dialog.
 */
#include "Notice.h"

#include "Format.h"

#include <gtk/gtk.h>
#include <libintl.h>

#include <clocale>
#include <iostream>

void use_catalogues(const std::string& programDirectory) {
  // The empty locale name takes the locale from the user's environment, so gettext chooses the
  // language from it.
  std::setlocale(LC_ALL, "");
  const std::string folder = programDirectory + "/lib/locale";
  bindtextdomain("CVW", folder.c_str());
  // Translations come back in UTF-8 whatever the locale's codeset is, which is what GTK expects.
  bind_textdomain_codeset("CVW", "UTF-8");
  textdomain("CVW");
}

std::string elevation_failure_text(const ElevationOutcome& outcome, const std::string& program) {
  const char* what = nullptr;
  const char* advice = nullptr;
  bool adviceFirst = false;
  // Every case sets what and advice before the texts are joined, except NoPkexec, which returns
  // its own complete text.
  switch (outcome.elevation) {
  case Elevation::NoPkexec:
    // pkexec's absence needs no words of GLib's.
    return format(gettext("%1 needs administrator rights to reach the drives, and pkexec, which "
                          "asks for them, is not installed.\n\nInstall pkexec (polkit), or start "
                          "%1 as root, for example with sudo."),
                  program);
  case Elevation::Dismissed:
    what = gettext("%1 was not started: the request for administrator rights was cancelled.");
    advice = gettext("Start %1 again to be asked once more.");
    break;
  case Elevation::NoAgent:
    what = gettext("%1 was not started: it needs administrator rights, and this desktop runs no "
                   "program that asks for the administrator's password (a polkit authentication "
                   "agent).");
    advice = gettext("Start %1 from a desktop session that asks for passwords, or start a polkit "
                     "authentication agent in this one and start %1 again, or start %1 as root, "
                     "for example with sudo from a terminal.");
    // What to do comes before pkexec's words, which name what is missing only to those who
    // know polkit.
    adviceFirst = true;
    break;
  case Elevation::Refused:
    what = gettext("%1 was not started: administrator rights were not granted.");
    advice = gettext("Start %1 on the desktop of a user who may administer this computer, whose "
                     "authentication agent asks for the password, or ask an administrator to "
                     "start it.");
    break;
  case Elevation::Ran:
  case Elevation::Failed:
    what = gettext("%1 was not started: pkexec could not be run.");
    advice = gettext("Install pkexec (polkit) again: it must belong to root and run with its "
                     "rights.");
    break;
  }
  // pkexec's reason is added only when it is not empty. For NoAgent the order is message, advice,
  // reason; for every other case it is message, reason, advice.
  const std::string said =
      outcome.reason.empty() ? "" : "\n\n" + format(gettext("pkexec said: %1"), outcome.reason);
  const std::string todo = "\n\n" + format(advice, program);
  return format(what, program) + (adviceFirst ? todo + said : said + todo);
}

std::string unknown_launcher_text(const std::string& launcher) {
  return format(gettext("%1 does not know which program to open. Named wipelaunch it opens "
                        "wipedesk beside it; named \"NAME Start\" it opens NAME beside it."),
                launcher);
}

std::string missing_program_text(const std::string& program) {
  return format(gettext("%1 cannot be started: it is not there.\n\nThe launcher opens the "
                        "program that lies beside it; install the program again."),
                program);
}

std::string unopened_program_text(const std::string& program) {
  return format(gettext("%1 could not be started."), program);
}

namespace {

GtkWidget* notice_dialog(const std::string& text) {
  // The text is passed through "%s", so a percent sign in it is never read as a format directive.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), gettext("Error"));
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  return dialog;
}

} // namespace

void tell_operator(const std::string& text) {
  std::cerr << text << std::endl;
  // Without a display GTK cannot start, and the text then appears on standard error alone.
  if (!gtk_init_check(nullptr, nullptr))
    return;
  GtkWidget* dialog = notice_dialog(text);
  // Blocks until the operator closes the dialog, and only then is the dialog destroyed.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}
