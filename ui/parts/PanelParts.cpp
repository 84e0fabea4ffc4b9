/*
 * Shows a task panel's top and lower parts: the lower part follows the shared choice unless held
 * back, place_lower applies this only while the top is visible, and the toggle is set with its
 * handler blocked, so on_toggle, which scrolls, runs only on the operator's clicks.
 */
#include "parts/PanelParts.h"

#include "Guarded.h"
#include "gtk/HandlerBlock.h"
#include "gtk/WidgetName.h"
#include "gtk/WorkArea.h"

PanelParts::PanelParts(GtkWidget* top, GtkWidget* bottom, GtkToggleButton* toggle, bool& shown)
    : top(top), bottom(bottom), toggle(toggle), shown(shown) {
  gtk::set_widget_name(GTK_WIDGET(toggle), "toggle");
  gtk_toggle_button_set_active(toggle, shown);
  g_signal_connect(toggle, "clicked", G_CALLBACK(on_toggle), this);
}

void PanelParts::select() {
  gtk_widget_show(top);
  {
    gtk::HandlerBlock quiet(toggle, G_CALLBACK(on_toggle), this);
    // The toggle shows what is displayed: off while held back, even when the shared choice is on.
    gtk_toggle_button_set_active(toggle, shown && !heldBack);
  }
  place_lower();
}

void PanelParts::deselect() {
  gtk_widget_hide(top);
  gtk_widget_hide(bottom);
}

void PanelParts::show_lower() {
  shown = true;
  {
    gtk::HandlerBlock quiet(toggle, G_CALLBACK(on_toggle), this);
    gtk_toggle_button_set_active(toggle, TRUE);
  }
  place_lower();
}

void PanelParts::hold_back_lower(bool held) {
  if (held == heldBack)
    return;
  heldBack = held;
  gtk_widget_set_sensitive(GTK_WIDGET(toggle), !held);
  if (held) {
    gtk_widget_hide(bottom);
    return;
  }
  gtk::HandlerBlock quiet(toggle, G_CALLBACK(on_toggle), this);
  // The toggle goes off but the shared choice is kept, so the next select shows the part again
  // when the choice is on.
  gtk_toggle_button_set_active(toggle, FALSE);
}

void PanelParts::place_lower() {
  if (gtk_widget_get_visible(top))
    gtk_widget_set_visible(bottom, shown && !heldBack);
}

void PanelParts::on_toggle(GtkButton*, gpointer self) {
  guarded("PanelParts.cpp(27)", "PanelParts.cpp(29)", [&] {
    auto* parts = static_cast<PanelParts*>(self);
    parts->shown = gtk_toggle_button_get_active(parts->toggle) != FALSE;
    parts->place_lower();
    // Asked for, the part comes into view also where the task area has to scroll for it.
    if (gtk_widget_get_visible(parts->bottom))
      gtk::bring_into_view(parts->bottom);
  });
}
