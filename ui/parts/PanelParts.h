// The two parts of a drive task's panel: the top, shown while the task is the one shown, and
// below it a part that a toggle button shows or hides. The choice is shared by every panel of a
// kind (all sector views, all wipe panels) for the life of the program: toggling one panel
// changes the others when they are next shown.
#pragma once

#include <gtk/gtk.h>

class PanelParts {
public:
  // `shown` is the kind's shared choice; the toggle starts with it and changes it.
  PanelParts(GtkWidget* top, GtkWidget* bottom, GtkToggleButton* toggle, bool& shown);
  PanelParts(const PanelParts&) = delete;
  PanelParts& operator=(const PanelParts&) = delete;

  // Shows the top, and the lower part when the shared choice says so.
  void select();
  // Hides both.
  void deselect();
  // Chooses the lower part shown, as its toggle does, without scrolling to it.
  void show_lower();
  // Held back, the lower part is hidden and its toggle greyed, whatever the choice. Let go, the
  // toggle takes clicks again, but the part stays hidden (and its toggle off) until the toggle
  // or the next select shows it: nothing below it moves meanwhile.
  void hold_back_lower(bool held);

private:
  static void on_toggle(GtkButton*, gpointer self);
  // Shows or hides the lower part by the choice, where the top is shown.
  void place_lower();

  GtkWidget* top;
  GtkWidget* bottom;
  GtkToggleButton* toggle;
  bool& shown;
  bool heldBack = false;
};
