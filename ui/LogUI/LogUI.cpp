/*
 * Shows a log's text in a dialog and keeps it current: as the log's callback it gets each appended
 * piece and adds it to the view. Once the log's record is finished, a wipe certificate panel is
 * added to topbox, only once. run loops over the dialog's responses until one is not the save
 * response.
 */
#include "LogUI/LogUI.h"

#include "Translation.h"
#include "gtk/Builder.h"
#include "gtk/WidgetName.h"
#include "parts/FileSaver.h"

namespace {

// The response of the button that saves the view's text as a file.
constexpr int save_text = 1;

} // namespace

LogUI::LogUI(Log& log, GtkWindow* parent) : log(log) {
  gtk::Builder ui("LogUI/LogUI.ui");
  dialog.reset(GTK_WIDGET(ui.get<GtkDialog>("dialog", GTK_TYPE_DIALOG)));
  gtk::set_widget_name(dialog.get(), "LogUI");
  if (parent != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog.get()), parent);
    gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  GtkTextView* textView = ui.get<GtkTextView>("textview", GTK_TYPE_TEXT_VIEW);
  gtk::set_widget_name(GTK_WIDGET(textView), "textview");
  view.emplace(textView, ui.get<GtkTextBuffer>("textbuffer", GTK_TYPE_TEXT_BUFFER));
  topbox = GTK_WIDGET(ui.get<GtkContainer>("topbox", GTK_TYPE_CONTAINER));
  // The text logged so far goes in before the callback is set; later pieces come through appended.
  appended(log.text());
  log.set_callback(this);
}

LogUI::~LogUI() {
  log.set_callback(nullptr);
  certificate_.reset();
}

void LogUI::appended(const std::string& piece) {
  view->append(piece);
  if (certificate_ != nullptr || !log.record().finished())
    return;
  certificate_ = std::make_unique<WipeCertificateUI>(log.record(), GTK_WINDOW(dialog.get()));
  gtk_container_add(GTK_CONTAINER(topbox), certificate_->widget());
  gtk_widget_show(topbox);
}

void LogUI::run() {
  for (;;) {
    if (gtk_dialog_run(GTK_DIALOG(dialog.get())) != save_text)
      break;
    FileSaver(offered_name(N_("Log"), ".txt"), view->text(), GTK_WINDOW(dialog.get())).run();
  }
  log.set_callback(nullptr);
  dialog.reset();
}
