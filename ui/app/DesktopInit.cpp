/*
 * Start-up steps of the desktop program: kept settings are loaded, resources and the gtkrc-2.0
 * file are taken from a directory, the toolkit is started, and the theme and window icons are set.
 */
#include "app/DesktopInit.h"

#include "Settings.h"
#include "app/Program.h"
#include "gtk/ResourceDirectory.h"
#include "gtk/Toolkit.h"

#include <gtk/gtk.h>

bool DesktopInitSteps::load_settings(const std::string& directory, const std::string& path) {
  Settings::set_directory(directory);
  // Loaded into a copy first, so the shared settings change only on success; Refused keeps its
  // reason, Refused and Unusable both record `path` as unusable, and Nothing records nothing.
  Settings loaded;
  std::string why;
  switch (loaded.load_kept(why)) {
  case Settings::KeptLoad::Loaded: Settings::instance() = loaded; return true;
  case Settings::KeptLoad::Nothing: return false;
  case Settings::KeptLoad::Refused: settingsRefusal = why; break;
  case Settings::KeptLoad::Unusable: break;
  }
  unusableSettings = path;
  return false;
}

void DesktopInitSteps::add_resource_file(const std::string& directory) {
  gtk::set_resource_directory(directory);
  gtk_rc_add_default_file(gtk::join_path(directory, "gtkrc-2.0").c_str());
}

bool DesktopInitSteps::init_toolkit(int& argc, char**& argv) {
  toolkitStarted = gtk::init_toolkit(argc, argv);
  return toolkitStarted;
}

void DesktopInitSteps::set_theme(const std::string& name) {
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", name.c_str(), nullptr);
}

void DesktopInitSteps::set_window_icons(const PropertyMap& icons) {
  set_default_window_icons(icons);
}
