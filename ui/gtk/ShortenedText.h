// Texts measured in a font, and words shortened in their middle to fit: a serial or a model of a
// hundred characters keeps its beginning and its end, which tell one from another.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace gtk {

// How wide `text` is, in pixels, set in `layout` (whose text it replaces), or in the font of
// `widget`.
int width_of(PangoLayout* layout, const std::string& text);
int width_of(GtkWidget* widget, const std::string& text);

// `word` (valid UTF-8) with its middle left out ("S0123…XYZ9") so that it is at most `width`
// pixels wide set in `layout` (whose text it replaces), or in the font of `widget`; the mark
// alone where nothing more fits, the word as it is where it fits. A line may break after the
// mark, not inside the word: a word joiner follows the mark.
std::string shortened(PangoLayout* layout, const std::string& word, int width);
std::string shortened(GtkWidget* widget, const std::string& word, int width);

} // namespace gtk
