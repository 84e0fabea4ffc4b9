#include "app/MainWindow.h"

#include "Guarded.h"
#include "Strings.h"
#include "gtk/CVWStyle.h"
#include "gtk/WidgetName.h"

namespace {

// A press of the first button on the window's content that has yet to become a move of the
// window: it does once the pointer, the button held, has gone further than the desktop's drag
// threshold from where the press was. A click alone moves nothing. Begun at the press itself, a
// move that the window manager takes up only after a quick release (as openbox does) would go
// on without the button, the window following the pointer until the next click.
struct PendingDrag {
  bool pressed = false;
  gint x = 0; // where the press was, on the screen
  gint y = 0;
};

// Ends the press, if there is one, and lets the pointer go.
void let_go(GtkWidget* content, PendingDrag& drag, guint32 time) {
  if (!drag.pressed)
    return;
  drag.pressed = false;
  gdk_display_pointer_ungrab(gtk_widget_get_display(content), time);
}

gboolean on_window_button_press(GtkWidget* content, GdkEventButton* event, gpointer data) {
  guarded("MainWindow.cpp(30)", "MainWindow.cpp(31)", [&] {
    auto& drag = *static_cast<PendingDrag*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 || !gtk_widget_get_realized(content))
      return;
    // The pointer held for the content, so that its moves and the release come here also from
    // over a part that would keep them (the task area's view).
    if (gdk_pointer_grab(gtk_widget_get_window(content), FALSE,
                         GdkEventMask(GDK_BUTTON1_MOTION_MASK | GDK_BUTTON_RELEASE_MASK), nullptr,
                         nullptr, event->time) != GDK_GRAB_SUCCESS)
      return;
    // A quick click (a touchpad's tap) may have let the button go before the grab began: its
    // release went elsewhere, and the grab would last past the click and take the next press,
    // wherever it lands (a CANCEL). The server's state after the grab tells; without the
    // button nothing is pressed any longer.
    GdkModifierType buttons = GdkModifierType(0);
    gdk_display_get_pointer(gtk_widget_get_display(content), nullptr, nullptr, nullptr, &buttons);
    if ((buttons & GDK_BUTTON1_MASK) == 0) {
      gdk_display_pointer_ungrab(gtk_widget_get_display(content), event->time);
      return;
    }
    drag.pressed = true;
    drag.x = static_cast<gint>(event->x_root);
    drag.y = static_cast<gint>(event->y_root);
  });
  // The press also reaches whatever else handles it.
  return FALSE;
}

gboolean on_window_motion(GtkWidget* content, GdkEventMotion* event, gpointer data) {
  gboolean moving = FALSE;
  guarded("MainWindow.cpp(50)", "MainWindow.cpp(51)", [&] {
    auto& drag = *static_cast<PendingDrag*>(data);
    if (!drag.pressed)
      return;
    // The button went up where its release did not come here: no move without it.
    if ((event->state & GDK_BUTTON1_MASK) == 0) {
      let_go(content, drag, event->time);
      return;
    }
    const auto x = static_cast<gint>(event->x_root);
    const auto y = static_cast<gint>(event->y_root);
    if (!gtk_drag_check_threshold(content, drag.x, drag.y, x, y))
      return;
    let_go(content, drag, event->time);
    GtkWidget* top = gtk_widget_get_toplevel(content);
    if (!GTK_IS_WINDOW(top))
      return;
    // From where the press was: the window catches up with the pointer.
    gtk_window_begin_move_drag(GTK_WINDOW(top), 1, drag.x, drag.y, event->time);
    moving = TRUE;
  });
  return moving;
}

gboolean on_window_button_release(GtkWidget* content, GdkEventButton* event, gpointer data) {
  guarded("MainWindow.cpp(75)", "MainWindow.cpp(76)", [&] {
    if (event->button == 1)
      let_go(content, *static_cast<PendingDrag*>(data), event->time);
  });
  return FALSE;
}

// Another program took the pointer: the press is over.
gboolean on_window_grab_broken(GtkWidget*, GdkEvent*, gpointer data) {
  guarded("MainWindow.cpp(84)", "MainWindow.cpp(85)",
          [&] { static_cast<PendingDrag*>(data)->pressed = false; });
  return FALSE;
}

void on_content_gone(gpointer data, GClosure*) { delete static_cast<PendingDrag*>(data); }

} // namespace

GtkWidget* make_main_window(const std::string& title, GtkWidget*& content) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk::set_widget_name(window, "MainWindow");
  gtk_window_set_title(GTK_WINDOW(window), valid_utf8(title).c_str());
  gtk_window_set_role(GTK_WINDOW(window), "main");
  gtk::install_style_tweaks(window);
  content = gtk_event_box_new();
  gtk::set_widget_name(content, "MainWindowContent");
  gtk_widget_add_events(content, GDK_BUTTON1_MOTION_MASK | GDK_BUTTON_RELEASE_MASK);
  auto* drag = new PendingDrag;
  g_signal_connect_data(content, "button-press-event", G_CALLBACK(on_window_button_press), drag,
                        on_content_gone, GConnectFlags(0));
  g_signal_connect(content, "motion-notify-event", G_CALLBACK(on_window_motion), drag);
  g_signal_connect(content, "button-release-event", G_CALLBACK(on_window_button_release), drag);
  g_signal_connect(content, "grab-broken-event", G_CALLBACK(on_window_grab_broken), drag);
  gtk_container_add(GTK_CONTAINER(window), content);
  return window;
}

void show_main_window(GtkWidget* window) {
  // Centred again whenever it grows or shrinks, as a task's panels come and go: a window that
  // grew from where it was first centred would reach past the bottom of the screen.
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ALWAYS);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  // Not gtk_widget_show_all: the content shows what its state asks for, and hides the rest.
  gtk_widget_show(gtk_bin_get_child(GTK_BIN(window)));
  gtk_widget_show(window);
  // No button is chosen for the keyboard until the operator asks for one.
  gtk_window_set_focus(GTK_WINDOW(window), nullptr);
}
