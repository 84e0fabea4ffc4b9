#include "gtk/ShortenedText.h"

namespace gtk {

namespace {

// A layout in the font of `widget`, unreferenced as it goes.
class WidgetLayout {
public:
  explicit WidgetLayout(GtkWidget* widget)
      : layout(gtk_widget_create_pango_layout(widget, nullptr)) {}
  WidgetLayout(const WidgetLayout&) = delete;
  WidgetLayout& operator=(const WidgetLayout&) = delete;
  ~WidgetLayout() { g_object_unref(layout); }

  PangoLayout* const layout;
};

} // namespace

int width_of(PangoLayout* layout, const std::string& text) {
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  return width;
}

int width_of(GtkWidget* widget, const std::string& text) {
  return width_of(WidgetLayout(widget).layout, text);
}

std::string shortened(PangoLayout* layout, const std::string& word, int width, Keep keep) {
  if (width_of(layout, word) <= width)
    return word;
  const char* text = word.c_str();
  const auto characters = static_cast<long>(g_utf8_strlen(text, -1));
  // `kept` characters of the word: as many of its beginning as `keep` leaves it (the first half
  // of them, or none), the mark, and the rest from its end.
  const auto with = [&](long kept) {
    const long head = keep == Keep::Ends ? (kept + 1) / 2 : 0;
    const char* headEnd = g_utf8_offset_to_pointer(text, head);
    const char* tailStart = g_utf8_offset_to_pointer(text, characters - (kept - head));
    return std::string(text, headEnd) + "\u2026\u2060" + std::string(tailStart);
  };
  long fits = 0; // the most characters known to fit, or none
  for (long tooMany = characters; tooMany - fits > 1;) {
    const long kept = (fits + tooMany) / 2;
    if (width_of(layout, with(kept)) <= width)
      fits = kept;
    else
      tooMany = kept;
  }
  return with(fits);
}

std::string shortened(GtkWidget* widget, const std::string& word, int width, Keep keep) {
  return shortened(WidgetLayout(widget).layout, word, width, keep);
}

} // namespace gtk
