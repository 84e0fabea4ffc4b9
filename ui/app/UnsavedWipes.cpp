/*
 * Builds the warning about finished wipes missing from the wipe log and asks it in a message box
 * whose answers carry UnsavedAnswer values, so the response casts straight back.
 */
#include "app/UnsavedWipes.h"

#include "Format.h"
#include "Translation.h"
#include "gtk/MessageBox.h"

#include <vector>

UnsavedAnswer ask_about_unsaved_wipes(GtkWindow* parent, int count, const std::string& path,
                                      const std::string& why, Retrying retrying, Staying staying) {
  // ngettext takes the count as unsigned long to choose the singular or plural text: 1 gives "1
  // finished wipe is", 3 gives "3 finished wipes are".
  const auto n = static_cast<unsigned long>(count);
  std::string text =
      format(ngettext("%1 finished wipe is not recorded in the wipe log %2: %3.",
                      "%1 finished wipes are not recorded in the wipe log %2: %3.", n),
             std::to_string(count), path, why);
  text += "\n\n";
  text += retrying == Retrying::Offered
              ? ngettext("Quitting now loses it from the wipe log. Try the save again, or save "
                         "the wipe log as a file of your choice.",
                         "Quitting now loses them from the wipe log. Try the save again, or save "
                         "the wipe log as a file of your choice.",
                         n)
              : ngettext("Quitting now loses it from the wipe log. Save the wipe log as a file of "
                         "your choice to keep it.",
                         "Quitting now loses them from the wipe log. Save the wipe log as a file "
                         "of your choice to keep them.",
                         n);

  // The answer that gives the records up stands apart at the left; the one that keeps them
  // most simply is at the right, and Enter presses it.
  std::vector<gtk::BoxAnswer> answers = {
      {gettext("_Quit anyway"), "quit-anyway", static_cast<int>(UnsavedAnswer::QuitAnyway)}};
  // With both offered, the answers run Quit anyway, Cancel, Save as, Retry, and Retry is the
  // default; with neither, only Quit anyway and Save as remain, and Save as is the default.
  if (staying == Staying::Offered)
    answers.push_back({GTK_STOCK_CANCEL, "cancel", static_cast<int>(UnsavedAnswer::Stay)});
  answers.push_back(
      {gettext("Save the wipe log _as..."), "save-as", static_cast<int>(UnsavedAnswer::SaveAs)});
  if (retrying == Retrying::Offered)
    answers.push_back({gettext("_Retry"), "retry", static_cast<int>(UnsavedAnswer::Retry)});
  const int response =
      gtk::message_box(gtk::MessageKind::Warning, text, parent, answers, answers.back().response);
  // gtk::answer_dismissed is none of the UnsavedAnswer values, so it is mapped here before the
  // cast below.
  if (response == gtk::answer_dismissed)
    return staying == Staying::Offered ? UnsavedAnswer::Stay : UnsavedAnswer::QuitAnyway;
  return static_cast<UnsavedAnswer>(response);
}
