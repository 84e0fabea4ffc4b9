/*
 * Builds the text of a file's error box (translated message, the path, then an optional reason)
 * and shows it; open_or_tell hands the target to system_open and shows the box when opening fails,
 * at once or later through the callback, over the parent unless it has been destroyed by then.
 */
#include "parts/FileError.h"

#include "Files.h"
#include "Format.h"
#include "Translation.h"
#include "gtk/MessageBox.h"

#include <memory>

namespace {

std::string file_error_text(const char* message, const std::string& path, const std::string& why) {
  std::string text = std::string(gettext(message)) + "\n" + path;
  if (!why.empty())
    text += "\n\n" + file_error_reason(why);
  return text;
}

// A window that may go while a box over it waits to be shown: null once it has gone.
class WeakWindow {
public:
  explicit WeakWindow(GtkWindow* window) : window(window) {
    // The weak pointer turns the stored window to null when the window is finalised, so get then
    // returns null and the box goes over no window.
    if (window != nullptr)
      g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&this->window));
  }
  ~WeakWindow() {
    if (window != nullptr)
      g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
  }
  WeakWindow(const WeakWindow&) = delete;
  WeakWindow& operator=(const WeakWindow&) = delete;
  GtkWindow* get() const { return window; }

private:
  GtkWindow* window;
};

} // namespace

void show_file_error(const char* message, const std::string& path, GtkWindow* parent,
                     const std::string& why) {
  gtk::message_box(gtk::MessageKind::Error, file_error_text(message, path, why), parent);
}

std::string file_error_reason(const std::string& why) {
  return format(gettext("Reason: %1."), why);
}

void open_or_tell(const std::string& target, GtkWindow* parent, OpenErrorText text) {
  if (!text)
    text = [target](const std::string& why) {
      return file_error_text(N_("Cannot open file"), target, why);
    };
  // Shared, the WeakWindow lives as long as any copy of tell, which system_open may keep to call
  // after the desktop's opener fails.
  const auto window = std::make_shared<WeakWindow>(parent);
  const auto tell = [window, text](const std::string& why) {
    gtk::message_box(gtk::MessageKind::Error, text(why), window->get());
  };
  std::string why;
  if (!system_open(target, why, tell))
    tell(why);
}
