// A tooltip that speaks of what the operator pointed at. GTK shows a widget's tooltip once the
// pointer has rested over it for a moment, also where the pointer never moved: a window that
// grows and moves, or a layout that shifts, brings another widget under the resting pointer, and
// its tooltip then shows beside what the operator clicked. After the window moved, GTK may even
// show the tooltip of a widget that the pointer is not over at all.
#pragma once

#include <gtk/gtk.h>

namespace gtk {

// From now on the tooltip of `widget`, a widget with a window of its own (an event box), shows
// only while the pointer lies on the widget and has moved on it since it last came onto it: a
// widget that the layout or its moving window brings under a pointer at rest shows none until
// the pointer moves. A tooltip of the widget's own tooltip window (gtk_widget_set_tooltip_window)
// that shows goes as soon as the widget moves away from under the pointer, whether its window
// moved or the layout inside it. The keyboard's tooltips (Control+F1) stay as they are.
void tooltip_after_pointer_moves(GtkWidget* widget);

} // namespace gtk
