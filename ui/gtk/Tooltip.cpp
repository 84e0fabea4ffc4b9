#include "gtk/Tooltip.h"

#include "Guarded.h"

namespace gtk {

namespace {

// Set while the pointer has moved on the widget since it last came onto it or left it.
constexpr const char* moved_key = "cvw-tooltip-pointer-moved";

bool pointer_moved(GtkWidget* widget) {
  return g_object_get_data(G_OBJECT(widget), moved_key) != nullptr;
}

void set_pointer_moved(GtkWidget* widget, bool moved) {
  g_object_set_data(G_OBJECT(widget), moved_key, moved ? GINT_TO_POINTER(1) : nullptr);
}

// Whether the pointer lies on the widget now, as the X server has it: after the window moved,
// GTK's own idea of where the pointer is comes from the last event, in the window's old place.
bool pointer_on(GtkWidget* widget) {
  if (!gtk_widget_is_drawable(widget))
    return false;
  gint x = 0, y = 0, width = widget->allocation.width, height = widget->allocation.height;
  // In the coordinates of the widget's own window, or of its allocation where it has none.
  gtk_widget_get_pointer(widget, &x, &y);
  if (gtk_widget_get_has_window(widget))
    gdk_drawable_get_size(gtk_widget_get_window(widget), &width, &height);
  return x >= 0 && y >= 0 && x < width && y < height;
}

bool tooltip_shows(GtkWidget* widget) {
  GtkWindow* tooltip = gtk_widget_get_tooltip_window(widget);
  return tooltip != nullptr && gtk_widget_get_visible(GTK_WIDGET(tooltip));
}

// The widget or its window moved: where the pointer no longer lies on the widget, the widget
// waits for it to come and move on it again, and its tooltip goes. GTK, asked to look at the
// pointer again, hides a tooltip whose widget the pointer is not over.
void look_again(GtkWidget* widget) {
  if (!pointer_moved(widget) && !tooltip_shows(widget))
    return;
  if (pointer_on(widget))
    return;
  set_pointer_moved(widget, false);
  if (tooltip_shows(widget))
    gtk_widget_trigger_tooltip_query(widget);
}

gboolean on_crossing(GtkWidget* widget, GdkEventCrossing*, gpointer) {
  // Also where it came from the layout rather than from the pointer: only a move counts.
  guarded("Tooltip.cpp(100)", "Tooltip.cpp(101)", [&] { set_pointer_moved(widget, false); });
  return FALSE;
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion*, gpointer) {
  guarded("Tooltip.cpp(102)", "Tooltip.cpp(103)", [&] { set_pointer_moved(widget, true); });
  return FALSE;
}

// Stopping the emission keeps the widget's own answer (its tooltip) from being given: GTK then
// asks the parents, which have none, and shows nothing.
gboolean on_query(GtkWidget* widget, gint, gint, gboolean keyboard, GtkTooltip*, gpointer) {
  bool show = true;
  guarded("Tooltip.cpp(61)", "Tooltip.cpp(62)",
          [&] { show = keyboard || (pointer_moved(widget) && pointer_on(widget)); });
  if (!show)
    g_signal_stop_emission_by_name(widget, "query-tooltip");
  return FALSE;
}

void on_placed(GtkWidget* widget, GtkAllocation*, gpointer) {
  guarded("Tooltip.cpp(70)", "Tooltip.cpp(71)", [&] { look_again(widget); });
}

gboolean on_window_moved(GtkWidget*, GdkEventConfigure*, gpointer widget) {
  guarded("Tooltip.cpp(75)", "Tooltip.cpp(76)", [&] { look_again(GTK_WIDGET(widget)); });
  return FALSE;
}

// Follows the window that the widget lies in: a window moves without its parts being placed
// again.
void follow_window(GtkWidget* widget, GtkWidget* previous) {
  if (previous != nullptr && GTK_IS_WINDOW(previous))
    g_signal_handlers_disconnect_by_func(previous, reinterpret_cast<gpointer>(on_window_moved),
                                         widget);
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (GTK_IS_WINDOW(window))
    g_signal_connect_object(window, "configure-event", G_CALLBACK(on_window_moved), widget,
                            GConnectFlags(0));
}

void on_hierarchy_changed(GtkWidget* widget, GtkWidget* previous, gpointer) {
  guarded("Tooltip.cpp(92)", "Tooltip.cpp(93)", [&] { follow_window(widget, previous); });
}

} // namespace

void tooltip_after_pointer_moves(GtkWidget* widget) {
  gtk_widget_add_events(widget,
                        GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(widget, "enter-notify-event", G_CALLBACK(on_crossing), nullptr);
  g_signal_connect(widget, "leave-notify-event", G_CALLBACK(on_crossing), nullptr);
  g_signal_connect(widget, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(widget, "query-tooltip", G_CALLBACK(on_query), nullptr);
  g_signal_connect_after(widget, "size-allocate", G_CALLBACK(on_placed), nullptr);
  g_signal_connect(widget, "hierarchy-changed", G_CALLBACK(on_hierarchy_changed), nullptr);
  follow_window(widget, nullptr);
}

} // namespace gtk
