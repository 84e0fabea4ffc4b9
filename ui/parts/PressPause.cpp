#include "parts/PressPause.h"

#include "Guarded.h"

#include <gdk/gdkkeysyms.h>

PressPause::PressPause(GtkButton* button, GtkEventBox* spot, Clock& clock)
    : button(GTK_WIDGET(button)), spot(GTK_WIDGET(spot)), clock(clock) {
  g_object_add_weak_pointer(G_OBJECT(button), reinterpret_cast<gpointer*>(&this->button));
  g_object_add_weak_pointer(G_OBJECT(spot), reinterpret_cast<gpointer*>(&this->spot));
  // Below the button, outside a pause, the spot takes nothing from it and draws nothing.
  gtk_event_box_set_visible_window(spot, FALSE);
  gtk_event_box_set_above_child(spot, FALSE);
  g_signal_connect(spot, "button-press-event", G_CALLBACK(on_spot_press), this);
  g_signal_connect(spot, "button-release-event", G_CALLBACK(on_spot_release), this);
}

PressPause::~PressPause() {
  timer.reset();
  if (snooper != 0)
    gtk_key_snooper_remove(snooper);
  if (spot != nullptr) {
    g_signal_handlers_disconnect_by_data(spot, this);
    g_object_remove_weak_pointer(G_OBJECT(spot), reinterpret_cast<gpointer*>(&spot));
  }
  if (button != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(button), reinterpret_cast<gpointer*>(&button));
}

void PressPause::begin(gint64 pauseLength) {
  length = pauseLength;
  timer = clock.after(length, [this] { time_up(); });
  if (button != nullptr)
    gtk_widget_set_sensitive(button, FALSE);
  // An insensitive button swallows the presses on it unseen: the spot over it sees them.
  if (spot != nullptr)
    gtk_event_box_set_above_child(GTK_EVENT_BOX(spot), TRUE);
  if (snooper == 0)
    snooper = gtk_key_snooper_install(on_key, this);
}

void PressPause::time_up() {
  if (held) {
    timer = clock.after(length, [this] { time_up(); });
    return;
  }
  end();
}

void PressPause::end() {
  if (!refuses())
    return;
  timer.reset();
  held = false;
  if (snooper != 0) {
    gtk_key_snooper_remove(snooper);
    snooper = 0;
  }
  // Sensitive before the spot goes below it: the pointer resting there then enters a button
  // that takes it.
  if (button != nullptr)
    gtk_widget_set_sensitive(button, TRUE);
  if (spot != nullptr)
    gtk_event_box_set_above_child(GTK_EVENT_BOX(spot), FALSE);
}

bool PressPause::presses_mnemonic(GtkWidget* grabWidget, const GdkEventKey& event) const {
  if (button == nullptr || !gtk_widget_is_drawable(button))
    return false;
  GtkWidget* window = gtk_widget_get_toplevel(button);
  if (!GTK_IS_WINDOW(window) || gtk_widget_get_toplevel(grabWidget) != window)
    return false;
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
  if (!GTK_IS_LABEL(label))
    return false;
  const guint key = gtk_label_get_mnemonic_keyval(GTK_LABEL(label));
  const auto modifier = static_cast<guint>(gtk_window_get_mnemonic_modifier(GTK_WINDOW(window)));
  return key != GDK_VoidSymbol && gdk_keyval_to_lower(event.keyval) == gdk_keyval_to_lower(key) &&
         (event.state & gtk_accelerator_get_default_mod_mask()) == modifier;
}

gboolean PressPause::on_spot_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  guarded("PressPause.cpp(1600)", "PressPause.cpp(1601)", [&] {
    auto& pause = *static_cast<PressPause*>(self);
    // A double-click's own event comes after its second press, which counted already.
    if (!pause.refuses() || event->type != GDK_BUTTON_PRESS)
      return;
    pause.held = true;
    pause.begin(pause.length);
  });
  // The press was aimed at the button: nothing around it takes it (not the window's drag).
  return TRUE;
}

gboolean PressPause::on_spot_release(GtkWidget*, GdkEventButton*, gpointer self) {
  guarded("PressPause.cpp(1602)", "PressPause.cpp(1603)", [&] {
    auto& pause = *static_cast<PressPause*>(self);
    if (!pause.held)
      return;
    pause.held = false;
    pause.begin(pause.length);
  });
  return TRUE;
}

gint PressPause::on_key(GtkWidget* grabWidget, GdkEventKey* event, gpointer self) {
  guarded("PressPause.cpp(1604)", "PressPause.cpp(1605)", [&] {
    auto& pause = *static_cast<PressPause*>(self);
    if (event->type == GDK_KEY_PRESS && pause.refuses() &&
        pause.presses_mnemonic(grabWidget, *event))
      pause.begin(pause.length);
  });
  return FALSE; // the key goes on as it would: to nothing, while the button is insensitive
}
