#include "parts/FileError.h"

#include "Format.h"
#include "Translation.h"
#include "gtk/MessageBox.h"

void show_file_error(const char* message, const std::string& path, GtkWindow* parent,
                     const std::string& why) {
  std::string text = std::string(gettext(message)) + "\n" + path;
  if (!why.empty())
    text += "\n\n" + file_error_reason(why);
  gtk::message_box(gtk::MessageKind::Error, text, parent);
}

std::string file_error_reason(const std::string& why) {
  return format(gettext("Reason: %1."), why);
}
