#include "parts/PressPause.h"

PressPause::PressPause(GtkButton* button, Clock& clock) : button(GTK_WIDGET(button)), clock(clock) {
  g_object_add_weak_pointer(G_OBJECT(button), reinterpret_cast<gpointer*>(&this->button));
}

PressPause::~PressPause() {
  timer.reset();
  if (button != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(button), reinterpret_cast<gpointer*>(&button));
}

void PressPause::begin(gint64 length) {
  timer = clock.after(length, [this] { end(); });
  if (button != nullptr)
    gtk_widget_set_sensitive(button, FALSE);
}

void PressPause::end() {
  if (!refuses())
    return;
  timer.reset();
  if (button != nullptr)
    gtk_widget_set_sensitive(button, TRUE);
}
