/*
 * Shows the settings dialog over a working copy of the process-wide settings: show_settings fills
 * the widgets from the copy, read_settings writes them back, and OK copies the result into
 * Settings::instance(). Each button reaches a static handler that casts its user data back to the
 * SettingsUI and runs the member work through guarded. Loading, saving and the debug log go
 * through gtk::FileChooser subclasses whose accept does the file work. The wipe options wait in
 * `options` between show_settings and read_settings, and a sound that fails is reported to the
 * operator from an idle callback.
 */
#include "SettingsUI/SettingsUI.h"

#include "Compressed.h"
#include "Files.h"
#include "Format.h"
#include "Guarded.h"
#include "HiddenDrivesUI/HiddenDrivesUI.h"
#include "Translation.h"
#include "WipeOptionsUI/WipeOptionsUI.h"
#include "app/DebugSinks.h"
#include "gtk/Builder.h"
#include "gtk/FileChooser.h"
#include "gtk/MessageBox.h"
#include "gtk/ResourceDirectory.h"
#include "gtk/WidgetName.h"
#include "parts/DialogPlacement.h"
#include "parts/FileError.h"
#include "parts/FileSaver.h"

#include <stdexcept>

namespace {

// Copies a string that GLib allocated and frees it; a null pointer becomes an empty string, so
// results of g_path_get_* can be passed straight in.
std::string take(gchar* text) {
  std::string copy(text != nullptr ? text : "");
  g_free(text);
  return copy;
}

// Loads into a scratch copy and keeps it only when the whole file was taken, so that a file
// that fails half-way leaves the dialog's settings as they were.
class SettingsLoader : public gtk::FileChooser {
public:
  explicit SettingsLoader(Settings& settings) : settings(settings) {}
  bool accept(GtkWindow* dialog, const char* fileName) override {
    Settings loaded = settings;
    if (!loaded.load(fileName)) {
      show_file_error(N_("Cannot load settings file"), fileName, dialog);
      return false;
    }
    settings = loaded;
    return true;
  }

private:
  Settings& settings;
};

// Writes the settings it refers to, not a copy taken at construction, so the caller reads the
// widgets into them before saving, as save() does.
class SettingsSaver : public gtk::FileChooser {
public:
  explicit SettingsSaver(const Settings& settings) : settings(settings) {}
  bool accept(GtkWindow* dialog, const char* fileName) override {
    std::string why;
    // `why` receives the reason for a failed save and is passed on to the error box.
    if (save_for_operator(fileName, settings.file_text(), why, ProgramFile::Settings))
      return true;
    show_file_error(N_("Cannot save settings file"), fileName, dialog, why);
    return false;
  }

private:
  const Settings& settings;
};

// Only a log held in memory by an ostringstream sink can be read back; the constructor disables
// the button otherwise, and the throw covers a call made anyway.
class DebugSaver : public gtk::FileChooser {
public:
  bool accept(GtkWindow* dialog, const char* fileName) override {
    if (debug_sink_name() != "ostringstream")
      throw std::runtime_error("SettingsUI.cpp(126)");
    const std::string text = debug_log_text();
    std::string why;
    std::string image;
    // The save is tried only when compression succeeded, and `why` carries the reason for either
    // failure to the box.
    if (compress_text(text.data(), static_cast<std::uint32_t>(text.size()), image, why) &&
        save_for_operator(fileName, image, why))
      return true;
    show_file_error(N_("Cannot save file"), fileName, dialog, why);
    return false;
  }
};

} // namespace

// `settings` is declared before `notifier`, so the notifier gets the address of an object that is
// already built, and it plays tests with the dialog's copy.
SettingsUI::SettingsUI(const std::vector<Drive>& drives, GtkWindow* parent)
    : drives(drives), notifier(&settings) {
  gtk::Builder ui("SettingsUI/SettingsUI.ui");
  dialog.reset(GTK_WIDGET(ui.get<GtkDialog>("dialog", GTK_TYPE_DIALOG)));
  gtk::set_widget_name(dialog.get(), "SettingsUI");
  place_dialog(GTK_WINDOW(dialog.get()), parent);
  // Sets the alternative button order so that OK and Cancel can be laid out in the platform's
  // preferred order.
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK,
                                          GTK_RESPONSE_CANCEL, -1);

  notifierErrorOn = ui.get<GtkToggleButton>("notifierErrorOn", GTK_TYPE_TOGGLE_BUTTON);
  notifierErrorPeriod = ui.get<GtkSpinButton>("notifierErrorPeriod", GTK_TYPE_SPIN_BUTTON);
  notifierErrorTest = ui.widget("notifierErrorTest");
  notifierDoneOn = ui.get<GtkToggleButton>("notifierDoneOn", GTK_TYPE_TOGGLE_BUTTON);
  notifierDonePeriod = ui.get<GtkSpinButton>("notifierDonePeriod", GTK_TYPE_SPIN_BUTTON);
  notifierDoneTest = ui.widget("notifierDoneTest");
  exportCsvEntry = ui.get<GtkEntry>("exportCsvEntry", GTK_TYPE_ENTRY);
  exportTxtEntry = ui.get<GtkEntry>("exportTxtEntry", GTK_TYPE_ENTRY);

  // Each name is connected to its handler with `this` as user data, which is what the static
  // handlers cast back.
  const struct {
    const char* name;
    GCallback clicked;
  } buttons[] = {
      {"exportCsv", G_CALLBACK(on_export_csv)},
      {"exportTxt", G_CALLBACK(on_export_txt)},
      {"wipeOptions", G_CALLBACK(on_wipe_options)},
      {"hiddenDrives", G_CALLBACK(on_hidden_drives)},
      {"load", G_CALLBACK(on_load)},
      {"save", G_CALLBACK(on_save)},
      {"debug", G_CALLBACK(on_debug)},
  };
  for (const auto& button : buttons)
    g_signal_connect(ui.widget(button.name), "clicked", button.clicked, this);
  g_signal_connect(notifierErrorOn, "toggled", G_CALLBACK(on_toggled), this);
  g_signal_connect(notifierDoneOn, "toggled", G_CALLBACK(on_toggled), this);
  g_signal_connect(notifierErrorTest, "clicked", G_CALLBACK(on_error_test), this);
  g_signal_connect(notifierDoneTest, "clicked", G_CALLBACK(on_done_test), this);

  // Only a log kept in memory can be saved from here.
  gtk_widget_set_sensitive(ui.widget("debug"), debug_sink_name() == "ostringstream");

  // Not from inside the notifier's own callback: the box runs a loop of its own.
  notifier.on_failure([this](Notifier::Failure why, const std::string& sound) {
    // Only the latest reason and sound are kept, so a box reports the most recent failure.
    soundFailure = why;
    failedSound = sound;
    soundFailureTold.reset(g_idle_add(on_sound_failed, this));
  });
}

SettingsUI::~SettingsUI() = default;

bool SettingsUI::run() {
  // Each run starts again from the process-wide settings, so edits from an earlier cancelled run
  // are dropped.
  settings = Settings::instance();
  show_settings();
  // Every response other than OK, including closing the window, counts as Cancel and leaves
  // Settings::instance() untouched.
  const bool ok = gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_OK;
  if (ok) {
    read_settings();
    gtk::message_box(gtk::MessageKind::Information,
                     gettext("Any changes to the default settings will only effect newly opened "
                             "drives, any current opened drives will not be effected."),
                     window());
    // The dialog is then hidden rather than destroyed, so run can be called again on the same
    // object.
    Settings::instance() = settings;
  }
  gtk_widget_hide(dialog.get());
  return ok;
}

void SettingsUI::show_settings() {
  // The options are held apart from the copy so the wipe options editor can change them; they
  // reach `settings` again only in read_settings.
  options = settings.wipe_options();
  gtk_toggle_button_set_active(notifierErrorOn, settings.notifier_error_on());
  // Called explicitly because gtk_toggle_button_set_active emits no "toggled" when the state does
  // not change, and the period and test widgets would then not follow it.
  follow_toggle(notifierErrorOn);
  gtk_toggle_button_set_active(notifierDoneOn, settings.notifier_done_on());
  follow_toggle(notifierDoneOn);
  gtk_spin_button_set_value(notifierErrorPeriod, settings.notifier_error_period());
  gtk_spin_button_set_value(notifierDonePeriod, settings.notifier_done_period());
  gtk_entry_set_text(exportCsvEntry, settings.export_csv().c_str());
  gtk_entry_set_text(exportTxtEntry, settings.export_txt().c_str());
}

void SettingsUI::read_settings() {
  // A period typed but not yet taken by the spin button counts too.
  gtk_spin_button_update(notifierErrorPeriod);
  gtk_spin_button_update(notifierDonePeriod);
  settings.set_wipe_options(options);
  settings.set_notifier_error_on(gtk_toggle_button_get_active(notifierErrorOn));
  // The cast truncates toward zero: a spin value of 2.9 is stored as 2.
  settings.set_notifier_error_period(
      static_cast<int>(gtk_spin_button_get_value(notifierErrorPeriod)));
  settings.set_notifier_done_on(gtk_toggle_button_get_active(notifierDoneOn));
  settings.set_notifier_done_period(
      static_cast<int>(gtk_spin_button_get_value(notifierDonePeriod)));
  settings.set_export_csv(gtk_entry_get_text(exportCsvEntry));
  settings.set_export_txt(gtk_entry_get_text(exportTxtEntry));
}

void SettingsUI::on_toggled(GtkToggleButton* toggle, gpointer self) {
  guarded("SettingsUI.cpp(411)", "SettingsUI.cpp(413)",
          [&] { static_cast<SettingsUI*>(self)->follow_toggle(toggle); });
}

void SettingsUI::follow_toggle(GtkToggleButton* toggle) {
  const bool on = gtk_toggle_button_get_active(toggle);
  // Only the two notifier toggles are connected to this, so any toggle that is not the error one
  // is the done one.
  const bool error = toggle == notifierErrorOn;
  gtk_widget_set_sensitive(GTK_WIDGET(error ? notifierErrorPeriod : notifierDonePeriod), on);
  gtk_widget_set_sensitive(error ? notifierErrorTest : notifierDoneTest, on);
}

void SettingsUI::on_error_test(GtkButton*, gpointer self) {
  guarded("SettingsUI.cpp(422)", "SettingsUI.cpp(424)",
          [&] { static_cast<SettingsUI*>(self)->test_sound(Notifier::Kind::Error); });
}

void SettingsUI::on_done_test(GtkButton*, gpointer self) {
  guarded("SettingsUI.cpp(433)", "SettingsUI.cpp(435)",
          [&] { static_cast<SettingsUI*>(self)->test_sound(Notifier::Kind::Done); });
}

void SettingsUI::test_sound(Notifier::Kind kind) {
  // The notifier works on `settings`, so the widgets are read first; the test then uses the
  // switches and periods on screen, not those last applied.
  read_settings();
  notifier.notify(kind);
  const int period = kind == Notifier::Kind::Error ? settings.notifier_error_period()
                                                   : settings.notifier_done_period();
  // A period of 0 returns straight after the single notify. Otherwise the box stays open while the
  // notifier runs, and closing it stops the sound with Kind::None.
  if (period == 0)
    return;
  gtk::message_box(gtk::MessageKind::Information, gettext("Testing..."), window());
  notifier.notify(Notifier::Kind::None);
}

gboolean SettingsUI::on_sound_failed(gpointer self) {
  auto& ui = *static_cast<SettingsUI*>(self);
  // Returning FALSE ends this idle source, so soundFailureTold lets go of it first.
  ui.soundFailureTold.forget();
  guarded("SettingsUI.cpp(1801)", "SettingsUI.cpp(1802)", [&] { ui.tell_sound_failure(); });
  return FALSE;
}

void SettingsUI::tell_sound_failure() {
  // A repetition would only fail again, a box each time.
  notifier.notify(Notifier::Kind::None);
  std::string why;
  switch (soundFailure) {
  case Notifier::Failure::PlayerMissing:
    why = format(gettext("The sound cannot be played: the program's sound player %1 cannot be "
                         "started."),
                 notifier.player_path());
    break;
  case Notifier::Failure::NoSoundFile:
    why =
        format(gettext("The sound cannot be played: the sound file %1 is not there."), failedSound);
    break;
  case Notifier::Failure::NoPlayer:
    why = gettext("The sound cannot be played: no sound player is installed on this computer.");
    break;
  // Covers NotPlayed and any reason not named above.
  default:
    why = gettext("The sound cannot be played: the sound players of this computer did not play "
                  "it (it may have no sound device, or no sound server running).");
    break;
  }
  gtk::message_box(gtk::MessageKind::Error, why, window());
}

void SettingsUI::on_export_csv(GtkButton*, gpointer self) {
  guarded("SettingsUI.cpp(300)", "SettingsUI.cpp(302)", [&] {
    auto* ui = static_cast<SettingsUI*>(self);
    choose_export_path(ui->exportCsvEntry, offered_name(N_("WipeLog"), ".csv").c_str(),
                       ui->window());
  });
}

void SettingsUI::on_export_txt(GtkButton*, gpointer self) {
  guarded("SettingsUI.cpp(313)", "SettingsUI.cpp(315)", [&] {
    auto* ui = static_cast<SettingsUI*>(self);
    choose_export_path(ui->exportTxtEntry, offered_name(N_("WipeLog"), ".txt").c_str(),
                       ui->window());
  });
}

// Splits the entry's current path into a starting folder and a suggested name. For example
// "/var/log/a.csv" gives the folder "/var/log" and the name "a.csv", while "/" gives "/" as both
// and the name is cleared. An empty entry skips the folder and suggests defaultName.
void choose_export_path(GtkEntry* entry, const char* defaultName, GtkWindow* parent) {
  gtk::FileChooser chooser;
  std::string name;
  const std::string text = gtk_entry_get_text(entry);
  if (!text.empty()) {
    chooser.set_folder(take(g_path_get_dirname(text.c_str())));
    name = take(g_path_get_basename(text.c_str()));
    // A root names no file: a drive root ("\") on Windows, the root folder ("/") here.
    if (!name.empty() && (name[0] == '\\' || name[0] == '/'))
      name.clear();
  }
  if (name.empty())
    name = defaultName;
  // The entry changes only when the chooser reports a chosen file; Cancel leaves it as it was.
  if (chooser.save(parent, name, nullptr, gtk::FileChooser::Overwrite::Ask))
    gtk_entry_set_text(entry, chooser.file_name().c_str());
}

void SettingsUI::on_wipe_options(GtkButton*, gpointer self) {
  guarded("SettingsUI.cpp(325)", "SettingsUI.cpp(327)",
          [&] { static_cast<SettingsUI*>(self)->edit_wipe_options(); });
}

void SettingsUI::edit_wipe_options() {
  // The edited options are what read_settings later stores into the copy.
  WipeOptionsUI editor(dialog.get());
  editor.run(options);
}

void SettingsUI::on_hidden_drives(GtkButton*, gpointer self) {
  guarded("SettingsUI.cpp(349)", "SettingsUI.cpp(351)",
          [&] { static_cast<SettingsUI*>(self)->edit_hidden_drives(); });
}

void SettingsUI::edit_hidden_drives() {
  // The new list holds the ticked drives of those connected now; hidden drives that are not
  // connected are dropped from it.
  HiddenDrivesUI(drives, window()).edit(settings);
}

void SettingsUI::on_load(GtkButton*, gpointer self) {
  guarded("SettingsUI.cpp(363)", "SettingsUI.cpp(365)",
          [&] { static_cast<SettingsUI*>(self)->load(); });
}

void SettingsUI::load() {
  // The loader works on the dialog's copy, not on the process-wide settings.
  SettingsLoader loader(settings);
  loader.set_folder(Settings::directory());
  // After a successful load the widgets and `options` are refreshed from the file, which replaces
  // any edits on screen that were not yet read back.
  if (loader.open(window(), nullptr))
    show_settings();
}

void SettingsUI::on_save(GtkButton*, gpointer self) {
  guarded("SettingsUI.cpp(377)", "SettingsUI.cpp(379)",
          [&] { static_cast<SettingsUI*>(self)->save(); });
}

void SettingsUI::save() {
  // Reads the widgets first so that the file holds what is on screen.
  read_settings();
  SettingsSaver saver(settings);
  saver.set_folder(Settings::directory());
  saver.save(window(), "settings.cfg", nullptr, gtk::FileChooser::Overwrite::Ask);
}

void SettingsUI::on_debug(GtkButton*, gpointer self) {
  guarded("SettingsUI.cpp(389)", "SettingsUI.cpp(391)",
          [&] { static_cast<SettingsUI*>(self)->save_debug_log(); });
}

void SettingsUI::save_debug_log() {
  DebugSaver().save(window(), "CVW.dbg", nullptr, gtk::FileChooser::Overwrite::Ask);
}

void offer_to_save_settings(const Settings& settings, GtkWindow* parent) {
  // Any answer other than Yes returns without writing anything.
  if (gtk::message_box(gtk::MessageKind::Question, gettext("Do you want to save settings now?"),
                       parent) != gtk::answer_yes)
    return;
  std::string why;
  // The error names the file that Settings::kept_file() points to, together with the reason
  // returned by save_kept.
  if (!settings.save_kept(why))
    show_file_error(N_("Cannot save settings file"), Settings::kept_file().file().path(), parent,
                    why);
}
