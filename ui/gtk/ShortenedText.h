// Texts measured in a font, and words shortened to fit: a serial or a model of a hundred
// characters keeps its beginning and its end, which tell one from another, and a path the end of
// its file's name.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace gtk {

// How wide `text` is, in pixels, set in `layout` (whose text it replaces), or in the font of
// `widget`.
int width_of(PangoLayout* layout, const std::string& text);
int width_of(GtkWidget* widget, const std::string& text);

// What a shortened word keeps.
enum class Keep {
  Ends, // its beginning and its end, the middle left out ("S0123…XYZ9"): a serial, a model
  End,  // its end, the beginning left out ("…disk-A-13.img"): a path, whose file name tells it
};

// `word` (valid UTF-8) with a part left out as `keep` says so that it is at most `width` pixels
// wide set in `layout` (whose text it replaces), or in the font of `widget`; the mark alone where
// nothing more fits, the word as it is where it fits. A line may break after the mark, not
// inside the word: a word joiner follows the mark.
std::string shortened(PangoLayout* layout, const std::string& word, int width, Keep keep);
std::string shortened(GtkWidget* widget, const std::string& word, int width, Keep keep);

} // namespace gtk
