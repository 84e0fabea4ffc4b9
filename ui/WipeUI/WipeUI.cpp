#include "WipeUI/WipeUI.h"

#include "Files.h"
#include "Format.h"
#include "Guarded.h"
#include "LogUI/LogUI.h"
#include "MainLog.h"
#include "Settings.h"
#include "Strings.h"
#include "Translation.h"
#include "gtk/Builder.h"
#include "gtk/CVWStyle.h"
#include "gtk/HandlerBlock.h"
#include "gtk/Markup.h"
#include "gtk/MessageBox.h"
#include "gtk/ShortenedText.h"
#include "gtk/WidgetName.h"
#include "parts/DriveAreaItems.h"
#include "parts/DriveHeader.h"
#include "parts/FileError.h"
#include "parts/WipeConfirmation.h"

#include <algorithm>
#include <functional>

bool WipeUI::optionsShown = true;

namespace {

// How the panel shows one model state.
struct StateLook {
  const char* startLabel; // the first button
  const char* startName;
  const char* stopLabel; // the second button
  bool stopSensitive;
  DriveLight light; // the task's, which the drive icon shows
  bool editable;    // area and options
  Notifier::Kind sound;
};

// The labels carry their mnemonics, which no other control of a task takes (in English the
// first button's Alt+S, Alt+I for CONTINUE, and the second's Alt+C). CONTINUE's is a letter of
// its own word that START's is not in any language: START's key pressed twice arms a wipe but
// never starts it.
// clang-format off
const StateLook idle_look    = {N_("_START"),    "start",    N_("_CLOSE"),  true,  DriveLight::Ready,    true,  Notifier::Kind::None};
const StateLook wiping_look  = {N_("PAU_SE"),    "pause",    N_("_CANCEL"), true,  DriveLight::Busy,     false, Notifier::Kind::None};
const StateLook paused_look  = {N_("RE_SUME"),   "resume",   N_("_CANCEL"), true,  DriveLight::Ready,    false, Notifier::Kind::None};
const StateLook done_look    = {N_("CONT_INUE"), "continue", N_("_CANCEL"), false, DriveLight::Finished, false, Notifier::Kind::Done};
const StateLook waiting_look = {N_("CONT_INUE"), "continue", N_("_CANCEL"), true,  DriveLight::Waiting,  false, Notifier::Kind::Error};
// clang-format on

const StateLook& look_of(WipeModel::State state) {
  switch (state) {
  case WipeModel::State::Wiping: return wiping_look;
  case WipeModel::State::Paused: return paused_look;
  case WipeModel::State::Done: return done_look;
  case WipeModel::State::Waiting: return waiting_look;
  default: return idle_look;
  }
}

// Writes `text` as the whole file at `path` (in the operator's folders, the operator's file);
// on failure adds the export's paragraph to `errors`.
void export_to(const std::string& path, const std::string& text, const char* what,
               std::string& errors) {
  if (path.empty())
    return;
  std::string why;
  if (save_for_operator(path, text, why))
    return;
  if (!errors.empty())
    errors += "\n\n";
  errors += std::string(gettext(what)) + "\n" + gettext("Cannot save file") + "\n(" + path + ")\n" +
            file_error_reason(why);
}

// The drive that the wipe waits to wipe, named for the READY question ("/dev/sda
// ST16000NM001G-2KK103 / ZL2B9Q4K (16.00TB)"), in a text no wider than `width` pixels set in
// `layout` where it can be. The device comes first and whole: two drives alike in everything
// else (twin sticks without a serial, image files whose names differ in their middle) differ
// in it. Where the whole does not fit, the model gives up its middle first (a backing file that
// stands in for it its beginning, so that the file's name stays), as long as a sixth of the
// room that it shares with the serial is left to it: the serial, which tells one disk from
// another of its model, stays whole. Where that is not enough, the two give way alike.
std::string drive_for_question(PangoLayout* layout, const Drive& drive, int width) {
  const std::string size = format_size(drive.sectors() * drive.sector_size());
  // With the model at most `modelWidth` and the serial at most `serialWidth` pixels wide; whole
  // below 0.
  const auto named = [&](int modelWidth, int serialWidth) {
    const auto fit = [&](const std::string& word, DrivePart part) {
      // A drive's texts may hold any bytes.
      const std::string text = valid_utf8(word);
      const int most = part == DrivePart::Serial ? serialWidth : modelWidth;
      const gtk::Keep keep = part == DrivePart::File ? gtk::Keep::End : gtk::Keep::Ends;
      return most < 0 ? text : gtk::shortened(layout, text, most, keep);
    };
    return valid_utf8(drive_question_line(drive, fit)) + " (" + size + ")";
  };
  const auto fits = [&](int modelWidth, int serialWidth) {
    return gtk::width_of(layout, named(modelWidth, serialWidth)) <= width;
  };
  // The widest that `shown(w)` fits with, between `least` (fits) and `most` (does not).
  const auto widest = [](int least, int most, const std::function<bool(int)>& shown) {
    while (most - least > 1) {
      const int middle = (least + most) / 2;
      (shown(middle) ? least : most) = middle;
    }
    return least;
  };
  if (fits(-1, -1))
    return named(-1, -1);
  const int whole = gtk::width_of(layout, named(-1, -1));
  // The room that the model and the serial share: the device, the size and the marks of what
  // is left out take the rest.
  const int shared = std::max(0, width - gtk::width_of(layout, named(0, 0)));
  if (fits(shared / 6, -1))
    return named(widest(shared / 6, whole, [&](int w) { return fits(w, -1); }), -1);
  const int alike = widest(0, whole, [&](int w) { return fits(w, w); });
  return named(alike, alike);
}

} // namespace

WipeUI::WipeUI(WipeModelFactory& factory, const Drive& drive, std::uint64_t lba,
               std::uint64_t sectors, GtkWidget* parent, Clock& clock)
    : WipeUI(factory, drive, lba, sectors, parent, clock, gtk::Builder("WipeUI/WipeUI.ui")) {}

WipeUI::WipeUI(WipeModelFactory& factory, const Drive& drive, std::uint64_t lba,
               std::uint64_t sectors, GtkWidget* parent, Clock& clock, const gtk::Builder& ui)
    : DriveTask("wipe", drive), parent(parent), model(factory.create(drive)), options(parent),
      notifier(&Settings::instance()),
      parts(ui.widget("top"), ui.widget("bottom"),
            ui.get<GtkToggleButton>("toggle", GTK_TYPE_TOGGLE_BUTTON), optionsShown),
      top(ui.widget("widget")) {
  model->set_view(this);
  gtk::set_widget_name(top.get(), "WipeUI");
  bottom = ui.widget("bottom");
  gtk::set_widget_name(bottom, "bottom");
  message = ui.get<GtkLabel>("message", GTK_TYPE_LABEL);
  gtk::set_widget_name(GTK_WIDGET(message), "message");
  g_signal_connect(message, "size-allocate", G_CALLBACK(on_message_placed), this);
  actionRow = ui.get<GtkWidget>("buttons", GTK_TYPE_HBOX);
  startButton = ui.get<GtkButton>("start", GTK_TYPE_BUTTON);
  gtk::set_widget_name(GTK_WIDGET(startButton), "start");
  g_signal_connect(startButton, "clicked", G_CALLBACK(on_start), this);
  g_signal_connect(startButton, "focus-in-event", G_CALLBACK(on_start_focused), this);
  startPresses = std::make_unique<ButtonPresses>(startButton);
  continuePause = std::make_unique<PressPause>(
      startButton, ui.get<GtkEventBox>("startSpot", GTK_TYPE_EVENT_BOX), clock);
  GtkWidget* wipeAll = ui.get<GtkWidget>("wipeAll", GTK_TYPE_BUTTON);
  gtk::set_widget_name(wipeAll, "wipeAll");
  g_signal_connect(wipeAll, "clicked", G_CALLBACK(on_wipe_all), this);
  stopButton = ui.get<GtkButton>("stop", GTK_TYPE_BUTTON);
  gtk::set_widget_name(GTK_WIDGET(stopButton), "stop");
  g_signal_connect(stopButton, "clicked", G_CALLBACK(on_stop), this);
  stopPresses = std::make_unique<ButtonPresses>(stopButton);

  areaCombo = bind_drive_area(ui, "wipe", drive, area);
  g_signal_connect(areaCombo, "changed", G_CALLBACK(on_area_changed), this);
  area.set_callback(this);
  area.set(lba, sectors);

  GtkWidget* patternFile = ui.get<GtkWidget>("fillPatternFromFile", GTK_TYPE_BUTTON);
  gtk::set_widget_name(patternFile, "fillPatternFromFile");
  GtkComboBox* method = ui.get<GtkComboBox>("operationMode", GTK_TYPE_COMBO_BOX);
  // The tallest of its row, beside the verify setting.
  methodRowFoot = GTK_WIDGET(method);
  GtkToggleButton* ignores[] = {
      ui.get<GtkToggleButton>("ignoreWriteErrors", GTK_TYPE_TOGGLE_BUTTON),
      ui.get<GtkToggleButton>("ignoreReadErrors", GTK_TYPE_TOGGLE_BUTTON),
      ui.get<GtkToggleButton>("ignoreCompareErrors", GTK_TYPE_TOGGLE_BUTTON)};
  options.bind_sectors_per_time(ui.get<GtkSpinButton>("sectorsPerTime", GTK_TYPE_SPIN_BUTTON));
  options.bind_pattern(ui.get<GtkEntry>("fillPattern", GTK_TYPE_ENTRY));
  options.bind_pattern_file_button(GTK_BUTTON(patternFile));
  options.bind_ignore_write_errors(ignores[0]);
  options.bind_ignore_read_errors(ignores[1]);
  options.bind_ignore_compare_errors(ignores[2]);
  options.bind_method(method);
  gtk::set_combo_popup_name(method);
  options.bind_jump_sectors(ui.get<GtkSpinButton>("jumpSectors", GTK_TYPE_SPIN_BUTTON));
  options.bind_jump_double(ui.get<GtkToggleButton>("jumpDouble", GTK_TYPE_TOGGLE_BUTTON));
  options.bind_verify(ui.get<GtkToggleButton>("verify", GTK_TYPE_TOGGLE_BUTTON));
  options.load(Settings::instance().wipe_options());
  // Connected after the load, so that loading the settings is no choice of the operator's.
  for (GtkToggleButton* ignore : ignores)
    g_signal_connect(ignore, "toggled", G_CALLBACK(on_ignore_toggled), this);

  GtkWidget* logFile = ui.get<GtkWidget>("logFile", GTK_TYPE_BUTTON);
  gtk::set_widget_name(logFile, "logFile");
  g_signal_connect(logFile, "clicked", G_CALLBACK(on_log_file), this);
  state_changed(model->state());
}

WipeUI::~WipeUI() {
  // The model and its engine go first, while the panel is whole, and tell nobody.
  callback_ = nullptr;
  model->set_view(nullptr);
  model.reset();
}

void WipeUI::arm(Arm then) {
  const bool startNow = then == Arm::AndStart;
  if (startNow) {
    WipeOptions chosen = model->options();
    options.apply(chosen);
    model->set_options(chosen);
  }
  model->set_lba(area.start());
  model->set_sectors(area.sectors());
  model->arm();
  if (startNow && model->state() == WipeModel::State::Waiting)
    model->start();
}

GtkWidget* WipeUI::consent_foot() const {
  return gtk_widget_get_visible(bottom) ? methodRowFoot : actionRow;
}

void WipeUI::select() { parts.select(); }

void WipeUI::deselect() { parts.deselect(); }

void WipeUI::state_changed(WipeModel::State) {
  const WipeModel::State state = model->state();
  const StateLook& look = look_of(state);
  // A control that turns insensitive below takes the window's focus with it, to nothing.
  GtkWindow* window = gtk::window_of(top.get());
  GtkWidget* focus = window != nullptr ? gtk_window_get_focus(window) : nullptr;
  const bool focusHere = focus != nullptr && gtk_widget_is_ancestor(focus, top.get());
  if (state != WipeModel::State::Waiting) {
    armedAt = 0;
    asking = false;
    continuePause->end();
  }
  if (state == WipeModel::State::Idle)
    idleAt = g_get_monotonic_time();
  if (state == WipeModel::State::Done)
    export_history();
  switch (state) {
  case WipeModel::State::Idle:
    // A wipe that was stopped on its way left the drive partly written: that is said until the
    // next wipe ends.
    status_changed(model->cancelled_status().empty() ? gettext("READY - Press [START] to run wipe")
                                                     : model->cancelled_status().c_str());
    break;
  case WipeModel::State::Wiping: gtk_label_set_text(message, statusText.c_str()); break;
  case WipeModel::State::Paused:
    gtk_label_set_text(message, (statusText + " (" + gettext("PAUSED") + ")").c_str());
    break;
  default: break;
  }
  gtk_button_set_label(startButton, gettext(look.startLabel));
  gtk::set_widget_name(GTK_WIDGET(startButton), look.startName);
  gtk_widget_set_sensitive(GTK_WIDGET(startButton), !continuePause->refuses());
  gtk_button_set_label(stopButton, gettext(look.stopLabel));
  gtk::set_widget_name(GTK_WIDGET(stopButton), "cancel");
  gtk_widget_set_sensitive(GTK_WIDGET(stopButton), look.stopSensitive);
  set_light(look.light);
  gtk_widget_set_sensitive(GTK_WIDGET(areaCombo), look.editable);
  area.set_sensitive(look.editable);
  options.set_sensitive(look.editable);
  if (focusHere) {
    // Then it goes to CANCEL, where a key does no harm, or where CANCEL cannot be pressed to
    // the first button (CONTINUE after a wipe's end).
    focus = gtk_window_get_focus(window);
    if (focus == nullptr || !gtk_widget_is_sensitive(focus))
      gtk_widget_grab_focus(GTK_WIDGET(look.stopSensitive ? stopButton : startButton));
  }
  notifier.notify(look.sound);
  if (callback_ != nullptr)
    callback_->light_changed();
  if (state == WipeModel::State::Idle && cancelling) {
    cancelling = false;
    if (callback_ != nullptr)
      callback_->wipe_cancelled();
  }
}

void WipeUI::export_history() {
  const Settings& settings = Settings::instance();
  const MainLog& history = MainLog::instance();
  std::string errors;
  if (!settings.export_csv().empty())
    export_to(settings.export_csv(), history.to_csv(), N_("Export CSV automatically (Wipe Log)"),
              errors);
  if (!settings.export_txt().empty())
    export_to(settings.export_txt(), history.to_text(), N_("Export TXT automatically (Wipe Log)"),
              errors);
  if (!errors.empty())
    gtk::message_box(gtk::MessageKind::Error, errors, gtk::window_of(parent));
}

void WipeUI::status_changed(const char* text) {
  // An engine's or a drive's message may hold any bytes.
  statusText = valid_utf8(text);
  show_status();
}

void WipeUI::show_status() {
  if (!asking) {
    gtk_label_set_text(message, statusText.c_str());
    return;
  }
  // The question in the status line's bold, the drive after it in the plain weight, which
  // leaves it the more room: the model and the serial whole where the panel is wide enough.
  GtkWidget* label = GTK_WIDGET(message);
  const int room =
      label->allocation.width - 2 * message->misc.xpad - gtk::width_of(label, statusText + " ");
  PangoLayout* layout = gtk_widget_create_pango_layout(label, nullptr);
  PangoFontDescription* plain = pango_font_description_copy(label->style->font_desc);
  pango_font_description_set_weight(plain, PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, plain);
  pango_font_description_free(plain);
  const std::string named = drive_for_question(layout, drive(), room);
  g_object_unref(layout);
  const std::string markup = gtk::escape_markup(statusText) + " <span weight=\"normal\">" +
                             gtk::escape_markup(named) + "</span>";
  // Set only when it changes: the label is placed again after each change.
  const char* shown = gtk_label_get_label(message);
  if (!gtk_label_get_use_markup(message) || markup != shown)
    gtk_label_set_markup(message, markup.c_str());
}

void WipeUI::percent_changed(int percent) {
  set_percent(percent);
  if (callback_ != nullptr)
    callback_->percent_changed();
}

void WipeUI::area_done(std::uint64_t lba, std::uint64_t sectors) {
  if (callback_ != nullptr)
    callback_->area_wiped(lba, sectors);
}

void WipeUI::start_refused(const char* reason) { tell_refusal(reason); }

void WipeUI::tell_refusal(const std::string& reason) {
  gtk::message_box(gtk::MessageKind::Error,
                   reason + "\n\n" + gettext("Close this task and open the drive's icon again."),
                   gtk::window_of(parent));
}

void WipeUI::changed(DriveAreaEngine&) { area_changed(); }

void WipeUI::area_changed() {
  // The item only follows the range here; choosing it again would set the same range.
  gtk::HandlerBlock hold(areaCombo, G_CALLBACK(on_area_changed), this);
  gtk_combo_box_set_active(areaCombo, drive_area_item(drive(), area.start(), area.sectors()));
}

void WipeUI::area_chosen() {
  std::uint64_t start = 0, sectors = 0;
  // "Custom area" changes nothing: the range stays as the operator last edited it.
  if (drive_area_range(drive(), gtk_combo_box_get_active(areaCombo), start, sectors))
    area.set(start, sectors);
}

void WipeUI::start_clicked() {
  switch (model->state()) {
  case WipeModel::State::Wiping: model->pause(); return;
  case WipeModel::State::Idle: break;
  case WipeModel::State::Paused: // resume
    model->start();
    take_focus_from_cancel();
    return;
  case WipeModel::State::Waiting:
    // Too soon after START armed the wipe, or in a hurry: a double-click on START, say.
    if (continuePause->refuses() || hurried_since_arming()) {
      pause_continue();
      return;
    }
    [[fallthrough]];
  default:
    // CONTINUE: the question of the armed model, or the error or the end it answers, is over;
    // the next progress line fills the status.
    armedAt = 0;
    asking = false;
    status_changed("");
    model->start();
    take_focus_from_cancel();
    return;
  }
  if (!startRefusal.empty()) {
    tell_refusal(startRefusal);
    return;
  }
  WipeOptions chosen = model->options();
  if (!check_before_arming(chosen))
    return;
  model->set_options(chosen);
  cancelling = false;
  arm(Arm::Only);
  if (model->state() != WipeModel::State::Waiting)
    return;
  armedAt = g_get_monotonic_time();
  continuePause->begin(continue_pause);
  // The line above CONTINUE names the drive as long as the question waits: wherever the view of
  // the task goes meanwhile, the question cannot leave it before CONTINUE does.
  asking = true;
  show_status();
  // Where a key does no harm, wherever the press came from (a click, a key, a mnemonic typed
  // elsewhere, the Yes of a question).
  gtk_widget_grab_focus(GTK_WIDGET(stopButton));
  parts.show_lower();
  if (callback_ != nullptr)
    callback_->consent_asked();
}

void WipeUI::take_focus_from_cancel() {
  // Wherever the focus was (on CANCEL, where the arming put it, when CONTINUE was pressed by its
  // mnemonic), a second press of the same key, or Return or Space a moment later, pauses the
  // wipe and never cancels it. CANCEL takes a click or its mnemonic at once all the same.
  if (gtk_widget_is_sensitive(GTK_WIDGET(startButton)))
    gtk_widget_grab_focus(GTK_WIDGET(startButton));
}

bool WipeUI::hurried_since_arming() const {
  return armedAt != 0 && startPresses->last_since(armedAt) == ButtonPresses::Press::Hurried;
}

void WipeUI::pause_continue() {
  if (!asking)
    return;
  const bool focused = gtk_widget_has_focus(GTK_WIDGET(startButton)) != FALSE;
  continuePause->begin(continue_pause);
  // Greyed, CONTINUE took the focus with it to nothing.
  if (focused)
    gtk_widget_grab_focus(GTK_WIDGET(stopButton));
}

// The editor's check of the options, then the questions: a wipe history that cannot be written,
// a drive that stands in the wipe history, and a drive that carries a warning. Returns true when
// the wipe may be armed with `chosen`.
bool WipeUI::check_before_arming(WipeOptions& chosen) {
  if (!options.apply(chosen) || !confirm_unrecorded_wipe(parent))
    return false;
  const Drive& target = drive();
  if (const MainLog::Entry* entry = MainLog::instance().find(target.model(), target.serial())) {
    const std::string text = std::string(gettext("This drive was already wiped.")) + "\n\n" +
                             gettext("Wipe Log (last drive event):") + "\n" + entry->to_text() +
                             "\n\n" + gettext("Are you sure you want to continue?");
    if (gtk::message_box(gtk::MessageKind::Warning, text, gtk::window_of(parent),
                         gtk::DefaultButton::No) != gtk::answer_yes)
      return false;
  }
  if (!target.warning().empty() && !confirm_wipe("", drive_warning_text(target), parent))
    return false;
  return true;
}

void WipeUI::options_for_model() {
  WipeOptions chosen = model->options();
  if (options.apply(chosen))
    model->set_options(chosen);
}

void WipeUI::on_start(GtkButton*, gpointer self) {
  guarded("WipeUI.cpp(275)", "WipeUI.cpp(277)",
          [&] { static_cast<WipeUI*>(self)->start_clicked(); });
}

gboolean WipeUI::on_start_focused(GtkWidget*, GdkEventFocus*, gpointer self) {
  guarded("WipeUI.cpp(381)", "WipeUI.cpp(383)", [&] {
    auto* panel = static_cast<WipeUI*>(self);
    if (panel->armedAt != 0 && panel->callback_ != nullptr)
      panel->callback_->consent_asked();
  });
  return FALSE;
}

void WipeUI::on_message_placed(GtkWidget*, GtkAllocation*, gpointer self) {
  // The question's line fits the width that the label now has.
  guarded("WipeUI.cpp(410)", "WipeUI.cpp(411)", [&] {
    auto* panel = static_cast<WipeUI*>(self);
    if (panel->asking)
      panel->show_status();
  });
}

void WipeUI::on_stop(GtkButton*, gpointer self) {
  guarded("WipeUI.cpp(294)", "WipeUI.cpp(296)", [&] {
    auto* panel = static_cast<WipeUI*>(self);
    if (panel->model->state() != WipeModel::State::Idle) {
      // Before the stop: a model may be Idle again at once.
      panel->cancelling = true;
      panel->model->stop();
    }
    // Not a press of a quick run that cancelled the wipe.
    else if (panel->callback_ != nullptr &&
             panel->stopPresses->last_since(panel->idleAt) != ButtonPresses::Press::Hurried)
      panel->callback_->close(); // the task closes, and this panel with it: nothing after this
  });
}

void WipeUI::on_wipe_all(GtkButton*, gpointer self) {
  guarded("WipeUI.cpp(310)", "WipeUI.cpp(312)", [&] {
    auto* panel = static_cast<WipeUI*>(self);
    if (panel->callback_ == nullptr)
      return;
    WipeOptions chosen = panel->model->options();
    if (panel->options.apply(chosen))
      panel->callback_->wipe_all(chosen);
  });
}

void WipeUI::on_area_changed(GtkComboBox*, gpointer self) {
  guarded("WipeUI.cpp(331)", "WipeUI.cpp(333)", [&] { static_cast<WipeUI*>(self)->area_chosen(); });
}

void WipeUI::on_ignore_toggled(GtkToggleButton*, gpointer self) {
  guarded("WipeUI.cpp(345)", "WipeUI.cpp(347)",
          [&] { static_cast<WipeUI*>(self)->options_for_model(); });
}

void WipeUI::on_log_file(GtkButton*, gpointer self) {
  guarded("WipeUI.cpp(357)", "WipeUI.cpp(359)", [&] {
    auto* panel = static_cast<WipeUI*>(self);
    GtkWindow* parent = gtk::window_of(panel->parent);
    LogUI window =
        gtk::telling_interface_errors(parent, [&] { return LogUI(panel->model->log(), parent); });
    window.run();
  });
}
