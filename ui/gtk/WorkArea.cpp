// How the fit works, pass by pass. GTK lays a window out in passes: a request phase, which asks
// every widget from the leaves up how big it wants to be ("size-request"), then an allocation
// phase, which places every widget from the window down ("size-allocate"). The fit hooks into
// both phases with six handlers, and into the window manager's answer with a seventh. Each pass
// reads what the last one placed; a handler that finds a height to change queues another pass
// rather than fight the one that runs.
//
// Request phase, leaves first:
//   on_shrinkable_size_request  a part that let_shrink made shrinkable. Asks for the height it
//                               has while the scroller scrolls (Shrinkable::scrolling_height: its
//                               filling from the last pass, or its least height), or for its
//                               whole height outside a fitted window. Records the part on its
//                               first request.
//   on_lowered_size_request     a part that lower_on_low_screen gave a lower form. Takes the form
//                               of the fitting height the window last asked for, where that has
//                               changed it; records the part on its first request. A new work area
//                               takes effect in the pass after the window's request.
//   on_scroller_size_request    the fitted scroller. Asks for the whole height of its content and
//                               no room for a scroll bar: a viewport alone would ask for little.
//   on_window_size_request      the window, last. Measures the fitting height of the work area
//                               and the window's height with every shrinkable part at its least.
//                               Where that fits, asks for it plus as much of the parts' growth as
//                               fits, and drops their fillings (they take their height from the
//                               boxes); else asks for the fitting height and a scroll bar's width
//                               more. A new work area drops the fillings too, and queues the
//                               parts with a lower form.
// Allocation phase, window first; the viewport sets the scroller's adjustment before it places
// the content, so that the handlers below see the view of this pass:
//   on_shrinkable_placed        each shrinkable part, as placed. Measures where it lies in the
//                               content, the view's height and what the view is to show beside
//                               it: what follows it in the content, or the rest of the stretch
//                               that keep_in_view holds around it. Changes its filling to what
//                               makes it and that as high as the view, and queues the next pass
//                               for a new filling; Fit::refilling says whether it was placed at
//                               another height than its filling.
//   on_target_placed            the widget that bring_into_view or keep_in_view waits for, once
//                               placed (after the shrinkable parts above it). Scrolls the view
//                               as little as it takes to show the stretch. Stays connected for
//                               one more pass while Fit::refilling says that the parts above it
//                               are not final, or while the window waits for the window
//                               manager's answer.
// Outside the passes:
//   on_size_answered            the window manager's answer to the window's resize
//                               ("configure-event"). Queues the shrinkable parts and the waiting
//                               target again, so that they are placed at the size the window got.
//
// The calls below start it: fit_to_work_area connects the scroller's and the window's handlers,
// let_shrink a part's two, lower_on_low_screen a part's one, bring_into_view and
// show_held_stretch the target's; keep_in_view and let_go_of_view change the stretch a part
// holds and queue its shrinkable parts anew.
#include "gtk/WorkArea.h"

#include "Guarded.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace gtk {

namespace {

// Values kept for widgets, each dropped as its widget is destroyed.
template <typename T> class ByWidget {
public:
  ByWidget() = default;
  ByWidget(const ByWidget&) = delete;
  ByWidget& operator=(const ByWidget&) = delete;
  ~ByWidget() {
    for (auto& entry : entries)
      g_object_weak_unref(G_OBJECT(entry.first), on_gone, this);
  }

  T* find(GtkWidget* widget) {
    auto entry = entries.find(widget);
    return entry != entries.end() ? &entry->second : nullptr;
  }
  T& set(GtkWidget* widget, T value) {
    auto [entry, added] = entries.insert_or_assign(widget, std::move(value));
    if (added)
      g_object_weak_ref(G_OBJECT(widget), on_gone, this);
    return entry->second;
  }
  template <typename Each> void for_each(Each each) {
    for (auto& entry : entries)
      each(entry.first, entry.second);
  }
  // Returns whether there was a value.
  bool erase(GtkWidget* widget) {
    if (entries.erase(widget) == 0)
      return false;
    g_object_weak_unref(G_OBJECT(widget), on_gone, this);
    return true;
  }

private:
  static void on_gone(gpointer self, GObject* gone) {
    static_cast<ByWidget*>(self)->entries.erase(reinterpret_cast<GtkWidget*>(gone));
  }

  std::map<GtkWidget*, T> entries;
};

// What let_shrink asked of a widget; its handlers keep it.
struct ShrinkLimits {
  int minimum;     // its least height
  int growth;      // what it may take back on top where there is room
  int heldMinimum; // its least height inside a stretch that keep_in_view holds
};

// A shrinkable part as the window it lies in has placed it.
struct Shrinkable {
  ShrinkLimits limits;
  // The height it takes while the scroller scrolls: as much as leaves it and what follows it
  // in the content the height of the view (0 until the scroller has scrolled).
  int filling = 0;
  // Where its foot lay in the content when it was last placed; -1 before.
  int placedFoot = -1;
  // Whether it was last placed inside a stretch that keep_in_view holds.
  bool held = false;

  int least() const { return held ? limits.heldMinimum : limits.minimum; }
  int scrolling_height() const { return std::max(least(), filling); }
};

// All that fitting keeps of one window.
struct Fit {
  Fit() = default;
  Fit(const Fit&) = delete;
  Fit& operator=(const Fit&) = delete;
  ~Fit() { set_scroller(nullptr); }

  void set_scroller(GtkWidget* widget) {
    if (scroller != nullptr)
      g_object_remove_weak_pointer(G_OBJECT(scroller), reinterpret_cast<gpointer*>(&scroller));
    scroller = widget;
    if (scroller != nullptr)
      g_object_add_weak_pointer(G_OBJECT(scroller), reinterpret_cast<gpointer*>(&scroller));
  }

  // The work area that set_work_area gave, if any.
  std::optional<GdkRectangle> givenArea;
  // The scroller that fit_to_work_area fitted; null before, and once it is gone.
  GtkWidget* scroller = nullptr;
  // The fitting height the window last asked for; 0 before.
  int limit = 0;
  // Whether a shrinkable part was last placed at another height than it is to have (another
  // pass follows).
  bool refilling = false;
  // The shrinkable parts of the content, as they were last placed.
  ByWidget<Shrinkable> shrinkables;
  // The parts that keep_in_view holds, each with the widget whose foot ends its stretch.
  ByWidget<GtkWidget*> held;
  // The parts with a lower form for a low screen, each with whether it shows that form.
  ByWidget<bool> lowered;
};

constexpr const char* fit_key = "cvw-fit";

Fit* found_fit(GtkWidget* window) {
  return GTK_IS_WINDOW(window) ? static_cast<Fit*>(g_object_get_data(G_OBJECT(window), fit_key))
                               : nullptr;
}

Fit& fit_of(GtkWindow* window) {
  if (Fit* fit = found_fit(GTK_WIDGET(window)))
    return *fit;
  auto* fit = new Fit;
  g_object_set_data_full(G_OBJECT(window), fit_key, fit,
                         [](gpointer fit) { delete static_cast<Fit*>(fit); });
  return *fit;
}

// The record of the window that `widget` lies in, when the widget lies in the content of the
// window's fitted scroller; null otherwise.
Fit* fitted(GtkWidget* widget) {
  Fit* fit = found_fit(gtk_widget_get_toplevel(widget));
  return fit != nullptr && fit->scroller != nullptr && gtk_widget_is_ancestor(widget, fit->scroller)
             ? fit
             : nullptr;
}

// The CARDINAL values of the root window's property `name`; empty when it is not there.
std::vector<long> root_cardinals(GdkScreen* screen, const char* name) {
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  std::vector<long> values;
  if (gdk_property_get(gdk_screen_get_root_window(screen), gdk_atom_intern(name, FALSE),
                       gdk_atom_intern("CARDINAL", FALSE), 0, 4096, FALSE, &type, &format, &length,
                       &data) &&
      format == 32 && data != nullptr) {
    // Values of format 32 come as longs, whatever their size.
    const long* cardinals = reinterpret_cast<const long*>(data);
    values.assign(cardinals, cardinals + length / static_cast<gint>(sizeof(long)));
  }
  g_free(data);
  return values;
}

// The rectangle that the window manager leaves to windows on the current desktop; false when
// it announces none.
bool announced_work_area(GdkScreen* screen, GdkRectangle& area) {
  const std::vector<long> desktop = root_cardinals(screen, "_NET_CURRENT_DESKTOP");
  const std::vector<long> areas = root_cardinals(screen, "_NET_WORKAREA");
  std::size_t index = desktop.empty() || desktop[0] < 0 ? 0 : static_cast<std::size_t>(desktop[0]);
  if (4 * index + 4 > areas.size())
    index = 0;
  if (areas.size() < 4)
    return false;
  area = {static_cast<gint>(areas[4 * index]), static_cast<gint>(areas[4 * index + 1]),
          static_cast<gint>(areas[4 * index + 2]), static_cast<gint>(areas[4 * index + 3])};
  return area.width > 0 && area.height > 0;
}

// The monitor on which GTK centres a window: the one under the pointer.
GdkRectangle centring_monitor(GtkWindow* window) {
  GdkScreen* screen = gtk_window_get_screen(window);
  GdkScreen* pointerScreen = nullptr;
  gint x = 0, y = 0;
  gdk_display_get_pointer(gdk_screen_get_display(screen), &pointerScreen, &x, &y, nullptr);
  const gint monitor = pointerScreen == screen ? gdk_screen_get_monitor_at_point(screen, x, y)
                                               : gdk_screen_get_n_monitors(screen) / 2;
  GdkRectangle geometry;
  gdk_screen_get_monitor_geometry(screen, monitor, &geometry);
  return geometry;
}

const GdkRectangle* given_work_area(GtkWindow* window) {
  const Fit* fit = found_fit(GTK_WIDGET(window));
  return fit != nullptr && fit->givenArea ? &*fit->givenArea : nullptr;
}

// The scroller asks for the whole height of its content, and for no room for a scroll bar:
// the window makes room for one only when it has to scroll.
void on_scroller_size_request(GtkWidget* scroller, GtkRequisition* requisition, gpointer) {
  guarded("WorkArea.cpp(201)", "WorkArea.cpp(202)", [&] {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(scroller));
    if (child == nullptr || !gtk_widget_get_visible(child))
      return;
    GtkRequisition content;
    gtk_widget_get_child_requisition(child, &content);
    gint frameX = 2 * static_cast<gint>(gtk_container_get_border_width(GTK_CONTAINER(scroller)));
    gint frameY = frameX;
    if (gtk_scrolled_window_get_shadow_type(GTK_SCROLLED_WINDOW(scroller)) != GTK_SHADOW_NONE) {
      frameX += 2 * scroller->style->xthickness;
      frameY += 2 * scroller->style->ythickness;
    }
    requisition->width = content.width + frameX;
    requisition->height = content.height + frameY;
  });
}

// The content of a fitted scroller: the child of its viewport.
GtkWidget* content_of(GtkWidget* scroller) {
  GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller));
  return viewport != nullptr && GTK_IS_BIN(viewport) ? gtk_bin_get_child(GTK_BIN(viewport))
                                                     : nullptr;
}

// In a fitted window, a shrinkable part asks for its least height (or, while the scroller
// scrolls, for its filling); elsewhere for its whole height.
void on_shrinkable_size_request(GtkWidget* widget, GtkRequisition* requisition, gpointer limits) {
  guarded("WorkArea.cpp(211)", "WorkArea.cpp(212)", [&] {
    const ShrinkLimits& asked = *static_cast<const ShrinkLimits*>(limits);
    Fit* fit = fitted(widget);
    if (fit == nullptr) {
      requisition->height = asked.minimum + asked.growth;
      return;
    }
    const Shrinkable* shrinkable = fit->shrinkables.find(widget);
    if (shrinkable == nullptr)
      shrinkable = &fit->shrinkables.set(widget, Shrinkable{asked});
    requisition->height = shrinkable->scrolling_height();
  });
}

// What lower_on_low_screen asked of a part; its handler keeps it.
struct LowForm {
  int height; // the fitting height below which the part takes its lower form
  std::function<void(bool)> lower;
};

// In a fitted window, a part with a lower form takes the one that the window's fitting height
// calls for, where that has changed; its new size counts in the next pass.
void on_lowered_size_request(GtkWidget* part, GtkRequisition*, gpointer form) {
  guarded("WorkArea.cpp(1801)", "WorkArea.cpp(1802)", [&] {
    const LowForm& asked = *static_cast<const LowForm*>(form);
    Fit* fit = fitted(part);
    if (fit == nullptr)
      return;
    // Before the window's first request its limit is not known yet.
    const int limit =
        fit->limit > 0 ? fit->limit : fitting_height(GTK_WINDOW(gtk_widget_get_toplevel(part)));
    const bool low = limit < asked.height;
    const bool* shown = fit->lowered.find(part);
    if (shown != nullptr && *shown == low)
      return;
    fit->lowered.set(part, low);
    asked.lower(low);
  });
}

// The stretch that keep_in_view holds around `widget` (inside `content`), as the top and the
// foot in the content's coordinates; false when no shown part above it holds one that ends below
// the widget's top at `y`. The foot is where it was last placed: the widget is placed first.
bool held_stretch(Fit& fit, GtkWidget* widget, GtkWidget* content, int y, int& top, int& foot) {
  for (GtkWidget* part = gtk_widget_get_parent(widget); part != nullptr && part != content;
       part = gtk_widget_get_parent(part)) {
    GtkWidget* const* held = fit.held.find(part);
    GtkWidget* last = held != nullptr ? *held : nullptr;
    gint partX = 0, partY = 0, lastX = 0, lastY = 0;
    if (last == nullptr || !gtk_widget_is_drawable(last) ||
        !gtk_widget_translate_coordinates(part, content, 0, 0, &partX, &partY) ||
        !gtk_widget_translate_coordinates(last, content, 0, 0, &lastX, &lastY) || lastY < y)
      continue;
    top = partY;
    foot = lastY + last->allocation.height;
    return true;
  }
  return false;
}

// Where the scroller scrolls, the part grows (or shrinks back) until it reaches from the top of
// the view to what follows it: no part above it is cut off at the view's edge, and a view
// scrolled to the end shows it and everything after it (a next pass asks for the new height).
// Inside a stretch that keep_in_view holds, it takes what makes the stretch as high as the view.
void on_shrinkable_placed(GtkWidget* widget, GtkAllocation* allocation, gpointer) {
  guarded("WorkArea.cpp(221)", "WorkArea.cpp(222)", [&] {
    Fit* fit = fitted(widget);
    Shrinkable* shrinkable = fit != nullptr ? fit->shrinkables.find(widget) : nullptr;
    GtkWidget* content = fit != nullptr ? content_of(fit->scroller) : nullptr;
    gint x = 0, y = 0;
    if (shrinkable == nullptr || content == nullptr ||
        !gtk_widget_translate_coordinates(widget, content, 0, 0, &x, &y))
      return;
    const int view = static_cast<int>(gtk_adjustment_get_page_size(
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(fit->scroller))));
    // What the view is to show besides the part: what follows it, or the rest of a held
    // stretch, where what lies between the part and the stretch's foot is measured as both
    // were last placed.
    int besides = content->allocation.height - (y + allocation->height);
    int top = 0, foot = 0;
    const bool held =
        shrinkable->placedFoot >= 0 && held_stretch(*fit, widget, content, y, top, foot);
    if (held)
      besides = y - top + foot - shrinkable->placedFoot;
    shrinkable->placedFoot = y + allocation->height;
    const bool heldChanged = held != shrinkable->held;
    shrinkable->held = held;
    // Where nothing scrolls, the height to spare came down through the boxes.
    const int filling = content->allocation.height <= view
                            ? shrinkable->scrolling_height()
                            : std::max(shrinkable->least(), view - besides);
    // Also placed twice in one pass (the scroller tries its content without and with its
    // scroll bar), the part is not at its height before the next pass.
    fit->refilling = filling != allocation->height;
    if (!heldChanged && filling == shrinkable->scrolling_height())
      return;
    shrinkable->filling = filling;
    gtk_widget_queue_resize(widget);
  });
}

// The shrinkable parts shown under `widget`.
void shown_shrinkables(Fit& fit, GtkWidget* widget, std::vector<GtkWidget*>& found) {
  if (!gtk_widget_get_visible(widget))
    return;
  if (fit.shrinkables.find(widget) != nullptr)
    found.push_back(widget);
  if (!GTK_IS_CONTAINER(widget))
    return;
  struct Walk {
    Fit& fit;
    std::vector<GtkWidget*>& found;
  } walk{fit, found};
  gtk_container_foreach(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer walk) {
        auto& on = *static_cast<Walk*>(walk);
        shown_shrinkables(on.fit, child, on.found);
      },
      &walk);
}

// The shrinkable parts shown under `part` are placed again, and take their height anew.
void refill(Fit& fit, GtkWidget* part) {
  std::vector<GtkWidget*> shrinkables;
  shown_shrinkables(fit, part, shrinkables);
  for (GtkWidget* widget : shrinkables)
    gtk_widget_queue_resize(widget);
}

void on_window_size_request(GtkWidget* window, GtkRequisition* requisition, gpointer) {
  guarded("WorkArea.cpp(231)", "WorkArea.cpp(232)", [&] {
    Fit* fit = found_fit(window);
    if (fit == nullptr || fit->scroller == nullptr ||
        gtk_widget_get_toplevel(fit->scroller) != window)
      return;
    const int limit = fitting_height(GTK_WINDOW(window));
    std::vector<GtkWidget*> shrinkables;
    shown_shrinkables(*fit, fit->scroller, shrinkables);
    // A new work area: the parts take their filling anew from the view that it leaves, also
    // where nothing else in the content moves them.
    if (std::exchange(fit->limit, limit) != limit) {
      for (GtkWidget* widget : shrinkables)
        if (std::exchange(fit->shrinkables.find(widget)->filling, 0) != 0)
          gtk_widget_queue_resize(widget);
      // The parts with a lower form take the one of the new limit, in the next pass.
      fit->lowered.for_each([](GtkWidget* part, bool) { gtk_widget_queue_resize(part); });
    }
    int filled = 0, growth = 0;
    for (GtkWidget* widget : shrinkables) {
      const Shrinkable& shrinkable = *fit->shrinkables.find(widget);
      filled += shrinkable.scrolling_height() - shrinkable.limits.minimum;
      growth += shrinkable.limits.growth;
    }
    // As tall as the window is with every shrinkable part at its least height.
    const int least = requisition->height - filled;
    if (least <= limit) {
      // The window fits without scrolling after all (a part of the content went): the parts
      // give their filling up, in a next pass.
      for (GtkWidget* widget : shrinkables)
        if (std::exchange(fit->shrinkables.find(widget)->filling, 0) != 0)
          gtk_widget_queue_resize(widget);
      // The shrinkable parts take back what fits of their height; the scroller passes it on.
      requisition->height = std::min(limit, least + growth);
      return;
    }
    requisition->height = limit;
    GtkRequisition bar;
    gtk_widget_get_child_requisition(
        gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(fit->scroller)), &bar);
    gint spacing = 0;
    gtk_widget_style_get(fit->scroller, "scrollbar-spacing", &spacing, nullptr);
    requisition->width += bar.width + spacing;
  });
}

// Whether `window` waits for the window manager's answer to a resize it asked for. Until it
// comes, a pass places the window's parts at its old size, where the task area may be a sliver.
bool awaits_its_size(GtkWidget* window) {
  // GTK counts the resizes it asked for and has not seen answered; nothing public tells.
  return GTK_IS_WINDOW(window) && GTK_WINDOW(window)->configure_request_count > 0;
}

// The window manager's answer: the target waiting for it is placed again at the new size, also
// where nothing in the layout moves it, and so are the shrinkable parts before it, which take
// their height from the view's.
gboolean on_size_answered(GtkWidget* window, GdkEventConfigure*, gpointer target) {
  guarded("WorkArea.cpp(241)", "WorkArea.cpp(242)", [&] {
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_size_answered),
                                         target);
    if (Fit* fit = fitted(GTK_WIDGET(target)))
      refill(*fit, fit->scroller);
    gtk_widget_queue_resize(GTK_WIDGET(target));
  });
  return FALSE;
}

// Whether the target, placed now, is to be placed again before its view is final: a shrinkable
// part (placed before it) changes its height in the pass that follows, or the window waits for
// the size it asked for.
bool placed_again(GtkWidget* target, Fit& fit) {
  // Read once: a part that is not placed again (its task went) leaves no word behind.
  if (std::exchange(fit.refilling, false))
    return true;
  GtkWidget* window = gtk_widget_get_toplevel(fit.scroller);
  if (!awaits_its_size(window))
    return false;
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_size_answered),
                                       target);
  g_signal_connect_object(window, "configure-event", G_CALLBACK(on_size_answered), target,
                          GConnectFlags(0));
  return true;
}

// The scroller's view moves as little as it takes to show the target whole, from the top of
// `from` (the target itself, or an ancestor); once, or again in the pass that follows while the
// layout is not final (placed_again). The viewport has set the bounds of the scroller's
// adjustment before it placed its content.
void on_target_placed(GtkWidget* target, GtkAllocation*, gpointer from) {
  guarded("WorkArea.cpp(251)", "WorkArea.cpp(252)", [&] {
    Fit* fit = fitted(target);
    if (fit == nullptr || !placed_again(target, *fit))
      g_signal_handlers_disconnect_matched(target, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(on_target_placed), nullptr);
    GtkWidget* content = fit != nullptr ? content_of(fit->scroller) : nullptr;
    gint x = 0, y = 0;
    if (content == nullptr || !gtk_widget_translate_coordinates(target, content, 0, 0, &x, &y))
      return;
    const int foot = y + target->allocation.height;
    gint fromX = 0, fromY = 0;
    if (gtk_widget_translate_coordinates(GTK_WIDGET(from), content, 0, 0, &fromX, &fromY))
      y = fromY;
    gtk_adjustment_clamp_page(
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(fit->scroller)), y, foot);
  });
}

// As soon as `target` has next been placed, scrolls to show it from the top of `from` (the
// target itself, or an ancestor of it, which lives as long) to its foot.
void bring_stretch_into_view(GtkWidget* from, GtkWidget* target) {
  g_signal_handlers_disconnect_matched(target, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(on_target_placed), nullptr);
  g_signal_connect_after(target, "size-allocate", G_CALLBACK(on_target_placed), from);
}

} // namespace

GdkRectangle work_area(GtkWindow* window) {
  if (const GdkRectangle* given = given_work_area(window))
    return *given;
  const GdkRectangle monitor = centring_monitor(window);
  GdkRectangle announced;
  GdkRectangle area = monitor;
  if (announced_work_area(gtk_window_get_screen(window), announced) &&
      !gdk_rectangle_intersect(&monitor, &announced, &area))
    area = monitor;
  return area;
}

void set_work_area(GtkWindow* window, const GdkRectangle& area) { fit_of(window).givenArea = area; }

int fitting_height(GtkWindow* window) {
  if (const GdkRectangle* given = given_work_area(window))
    return given->height;
  const GdkRectangle monitor = centring_monitor(window);
  const GdkRectangle area = work_area(window);
  // Twice the monitor's middle: a window centred there reaches as far up as down.
  const int middle2 = 2 * monitor.y + monitor.height;
  return std::max(1, std::min(middle2 - 2 * area.y, 2 * (area.y + area.height) - middle2));
}

void fit_to_work_area(GtkWindow* window, GtkScrolledWindow* scroller) {
  gtk_scrolled_window_set_policy(scroller, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // A viewport keeps the size changes of its content to itself; here the window follows them.
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(scroller)))
    gtk_container_set_resize_mode(GTK_CONTAINER(child), GTK_RESIZE_PARENT);
  g_signal_connect_after(scroller, "size-request", G_CALLBACK(on_scroller_size_request), nullptr);
  g_signal_connect_object(window, "size-request", G_CALLBACK(on_window_size_request), scroller,
                          G_CONNECT_AFTER);
  fit_of(window).set_scroller(GTK_WIDGET(scroller));
  gtk_widget_queue_resize(GTK_WIDGET(window));
}

void let_shrink(GtkWidget* widget, int minimumHeight, int heldMinimumHeight) {
  gint width = -1, height = -1;
  gtk_widget_get_size_request(widget, &width, &height);
  // A height request would override what the handler asks for.
  gtk_widget_set_size_request(widget, width, -1);
  g_signal_connect_data(
      widget, "size-request", G_CALLBACK(on_shrinkable_size_request),
      new ShrinkLimits{minimumHeight, std::max(0, height - minimumHeight),
                       std::min(minimumHeight, heldMinimumHeight)},
      [](gpointer limits, GClosure*) { delete static_cast<ShrinkLimits*>(limits); },
      G_CONNECT_AFTER);
  g_signal_connect_after(widget, "size-allocate", G_CALLBACK(on_shrinkable_placed), nullptr);
  gtk_widget_queue_resize(widget);
}

void lower_on_low_screen(GtkWidget* part, int height, std::function<void(bool low)> lower) {
  g_signal_connect_data(
      part, "size-request", G_CALLBACK(on_lowered_size_request),
      new LowForm{height, std::move(lower)},
      [](gpointer form, GClosure*) { delete static_cast<LowForm*>(form); }, G_CONNECT_AFTER);
  gtk_widget_queue_resize(part);
}

void bring_into_view(GtkWidget* target) { bring_stretch_into_view(target, target); }

void keep_in_view(GtkWidget* part, GtkWidget* last) {
  Fit* fit = fitted(part);
  GtkWidget* const* held = fit != nullptr ? fit->held.find(part) : nullptr;
  if (fit == nullptr || (held != nullptr && *held == last))
    return;
  fit->held.set(part, last);
  refill(*fit, part);
  show_held_stretch(part);
}

void show_held_stretch(GtkWidget* part) {
  Fit* fit = fitted(part);
  GtkWidget* const* last = fit != nullptr ? fit->held.find(part) : nullptr;
  if (last == nullptr)
    return;
  bring_stretch_into_view(part, *last);
  // Placed again also where nothing in the layout moves it.
  gtk_widget_queue_resize(*last);
}

void let_go_of_view(GtkWidget* part) {
  Fit* fit = fitted(part);
  if (fit != nullptr && fit->held.erase(part))
    refill(*fit, part);
}

} // namespace gtk
