/*
 * Walks a widget tree parent first, internal children included, to list its widgets or find the
 * first one whose builder id or accessible id matches. widget_by_id also fails the test when no
 * widget matches, and without_mnemonics strips underscores from labels.
 */
#include "FindWidget.h"

#include "gtk/WidgetName.h"

#include <gtest/gtest.h>

namespace {

// Appends the widget before recursing, so parents precede their children; gtk_container_forall
// also reaches internal children.
void collect(GtkWidget* widget, gpointer list) {
  static_cast<std::vector<GtkWidget*>*>(list)->push_back(widget);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), collect, list);
}

} // namespace

std::vector<GtkWidget*> all_widgets(GtkWidget* root) {
  std::vector<GtkWidget*> widgets;
  collect(root, &widgets);
  return widgets;
}

std::string accessible_id_of(GtkWidget* widget) { return gtk::accessible_id(widget); }

GtkWidget* find_widget(GtkWidget* root, const std::string& id) {
  for (GtkWidget* widget : all_widgets(root)) {
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(widget));
    // The builder name can be null, and comparing a std::string with a null pointer is undefined,
    // so it is checked first.
    if ((name != nullptr && id == name) || accessible_id_of(widget) == id)
      return widget;
  }
  return nullptr;
}

GtkWidget* widget_by_id(GtkWidget* root, const std::string& id) {
  GtkWidget* widget = find_widget(root, id);
  if (widget == nullptr)
    ADD_FAILURE() << "no widget \"" << id << "\"";
  return widget;
}

std::string without_mnemonics(const char* label) {
  std::string plain;
  // Drops every underscore: "_File" gives "File", and "__" leaves nothing.
  for (const char* c = label; *c != '\0'; ++c) {
    if (*c != '_')
      plain += *c;
  }
  return plain;
}
