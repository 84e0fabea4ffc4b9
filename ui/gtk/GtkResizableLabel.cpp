#include "gtk/GtkResizableLabel.h"

#include <string>

namespace {

void on_size_allocate(GtkWidget* widget, GtkAllocation* allocation, gpointer) {
  GtkResizableLabel* self = GTK_RESIZABLE_LABEL(widget);
  GtkWidget* label = GTK_WIDGET(self->label);
  gtk_widget_set_size_request(label, allocation->width, -1);
  GtkRequisition wrapped;
  gtk_widget_size_request(label, &wrapped);
  gtk_widget_set_size_request(widget, self->width, wrapped.height);
}

} // namespace

GType gtk_resizable_label_get_type() {
  static GType type = 0;
  if (type == 0)
    type =
        g_type_register_static_simple(GTK_TYPE_LAYOUT, "GtkResizableLabel", sizeof(GtkLayoutClass),
                                      nullptr, sizeof(GtkResizableLabel), nullptr, GTypeFlags(0));
  return type;
}

GtkWidget* gtk_resizable_label_new(const char* markup, int width) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(GTK_TYPE_RESIZABLE_LABEL, nullptr));
  GtkResizableLabel* self = GTK_RESIZABLE_LABEL(widget);
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // Without a hyphen where a word breaks: one would read as part of a serial.
  const std::string unhyphenated =
      std::string("<span insert_hyphens=\"false\">") + markup + "</span>";
  gtk_label_set_markup(GTK_LABEL(label), unhyphenated.c_str());
  // Measured while it wraps at words alone, the natural width is at least its longest word's.
  int natural = 0;
  pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label)), &natural, nullptr);
  // From then on a word wider than the label (a serial of a hundred characters, a path) breaks
  // between its characters instead of running off the label's edge.
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_layout_put(GTK_LAYOUT(widget), label, 0, 0);
  self->label = GTK_LABEL(label);
  self->width = natural < width ? natural : width;
  // Never wider than asked, not even before the first allocation: a window shown at a wider
  // size would stay that wide.
  gtk_widget_set_size_request(widget, self->width, -1);
  g_signal_connect(widget, "size-allocate", G_CALLBACK(on_size_allocate), nullptr);
  return widget;
}

void gtk_resizable_label_set_width(GtkResizableLabel* label, int width) {
  label->width = width;
  gtk_widget_set_size_request(GTK_WIDGET(label), width, -1);
}
