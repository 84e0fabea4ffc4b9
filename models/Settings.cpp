/*
 * Reads and writes the process-wide settings as text in the config::Value format. load and
 * load_kept both pass the text to load_text, which parses it and stores the fields; file_text
 * turns the fields back into text, which save and save_kept write. The settings directory and its
 * KeptFile are function-local statics that every Settings object shares, so set_directory must run
 * before load_kept or save_kept can find a file. The wipe method is kept in the file as its key
 * and held in memory as an index, and the WipeMethod lookups convert between the two.
 */
#include "Settings.h"

#include "ConfigValue.h"
#include "DebugLog.h"
#include "Files.h"
#include "WipeMethod.h"

#include <glib.h>

#include <cerrno>
#include <ostream>

// Built on the first call and destroyed at program exit; C++ makes that first construction happen
// once even when several threads call at the same time.
Settings& Settings::instance() {
  static Settings settings;
  return settings;
}

namespace {

// A function-local static is constructed on first use, so it does not depend on the order in which
// other files run their start-up code.
std::string& settings_directory() {
  static std::string directory;
  return directory;
}

KeptFile& settings_file() {
  static KeptFile file;
  return file;
}

// The low 32 bits of a Number member, as the unsigned and signed fields keep them.
std::uint32_t low_bits(const config::Value& value, const char* name) {
  return static_cast<std::uint32_t>(value.get_number(name));
}

// The index of the method that "mode" names. A key of no method is a file of the wrong shape,
// refused as a member of another type is.
int mode_index(const config::Value& value) {
  // get_string throws config::Value::Exception when "mode" is missing or is not a String, and
  // load_text catches that.
  const std::string& key = value.get_string("mode");
  try {
    return wipe_method_index(key);
  } catch (const std::runtime_error&) {
    // A std::runtime_error is rethrown as config::Value::Exception so that load_text's one catch
    // turns an unknown key into a refused file instead of an escaping exception.
    throw config::Value::Exception("\"mode\" names no wipe method");
  }
}

} // namespace

const std::string& Settings::directory() { return settings_directory(); }

void Settings::set_directory(const std::string& directory) {
  settings_directory() = directory;
  // With an empty directory the KeptFile is default-built and has no place path, so save_kept
  // later fails with ENOENT. Any earlier file is replaced.
  settings_file() = directory.empty() ? KeptFile() : KeptFile(directory, "settings.cfg");
}

const KeptFile& Settings::kept_file() { return settings_file(); }

bool Settings::is_hidden(const Drive& drive) const {
  // A linear scan that compares only the model and the serial; every other field of the Drive is
  // ignored.
  for (const Drive& hidden : hiddenDrives)
    if (hidden.model() == drive.model() && hidden.serial() == drive.serial())
      return true;
  return false;
}

bool Settings::load(const char* path) {
  std::string text;
  if (!read_file(path, text)) {
    debug_log() << "Settings.cpp(181)\n";
    return false;
  }
  return load_text(text);
}

Settings::KeptLoad Settings::load_kept(std::string& why) {
  KeptFile& file = settings_file();
  std::string text;
  // Maps each of KeptFile's four read outcomes to a KeptLoad; only Read goes on to parse.
  switch (file.read(text, why)) {
  case KeptFile::Read::Read: break;
  case KeptFile::Read::Nothing: return KeptLoad::Nothing;
  case KeptFile::Read::Failed:
    debug_log() << "Settings.cpp(1300): " << file.file().path() << ": " << why << "\n";
    return KeptLoad::Unusable;
  case KeptFile::Read::Refused:
    debug_log() << "Settings.cpp(1301): " << file.place().path() << ": " << why << "\n";
    return KeptLoad::Refused;
  }
  // Text that was read but that load_text refuses counts as Unusable, and the fields stored before
  // the failing key keep their new values.
  return load_text(text) ? KeptLoad::Loaded : KeptLoad::Unusable;
}

bool Settings::load_text(const std::string& text) {
  config::Value value;
  // No field has been touched yet, so a text that does not parse leaves this object exactly as it
  // was.
  if (!value.parse(text.c_str())) {
    debug_log() << "Settings.cpp(186)\n";
    return false;
  }
  try {
    // The ten options are staged in a local copy and assigned in one step, so a failure among them
    // leaves wipeOptions whole.
    WipeOptions options;
    options.set_sectors_per_time(low_bits(value, "sectorsPerTime"));
    options.set_pattern(value.get_string("pattern"));
    options.set_ignore_write_errors(value.get_boolean("ignoreWriteErrors"));
    options.set_ignore_read_errors(value.get_boolean("ignoreReadErrors"));
    options.set_ignore_compare_errors(value.get_boolean("ignoreCompareErrors"));
    options.set_update_period(low_bits(value, "updatePeriod"));
    options.set_mode(mode_index(value));
    options.set_jump_after_error_sectors(low_bits(value, "jumpAfterErrorSectors"));
    options.set_jump_after_error_double(value.get_boolean("jumpAfterErrorDouble"));
    options.set_verify(value.get_boolean("verify"));
    wipeOptions = options;

    // The hidden list is staged in the same way. An item that is not an Object, or that lacks a
    // "model" or "serial" text, throws and is caught below.
    std::vector<Drive> hidden;
    for (const config::Value& item : value["hiddenDrives"].as_list()) {
      Drive drive;
      drive.set_model(item.get("model").as_string());
      drive.set_serial(item.get("serial").as_string());
      hidden.push_back(std::move(drive));
    }
    hiddenDrives = std::move(hidden);

    // From here each field is assigned as soon as it is read. For example, a missing "exportCsv"
    // leaves the notifier and certificate fields new but both export paths old.
    notifierErrorOn = value.get_boolean("notifierErrorOn");
    notifierErrorArg = value.get_string("notifierErrorArg");
    notifierErrorPeriod = static_cast<int>(low_bits(value, "notifierErrorPeriod"));
    notifierDoneOn = value.get_boolean("notifierDoneOn");
    notifierDoneArg = value.get_string("notifierDoneArg");
    notifierDonePeriod = static_cast<int>(low_bits(value, "notifierDonePeriod"));
    wipeCertificateDrive = value.get_string("wipeCertificateDrive");
    wipeCertificateTechnician = value.get_string("wipeCertificateTechnician");
    wipeCertificateBackground = value.get_string("wipeCertificateBackground");
    exportCsv = value.get_string("exportCsv");
    exportTxt = value.get_string("exportTxt");
    // Newer than the rest: the files of older versions lack it, and have not asked.
    hiddenDrivesAsked = value.has("hiddenDrivesAsked") && value.get_boolean("hiddenDrivesAsked");
  } catch (const config::Value::Exception& e) {
    debug_log() << "Settings.cpp(236): " << e.what() << "\n";
    return false;
  }
  return true;
}

bool Settings::save(const char* path) const {
  std::string why;
  return save(path, why);
}

std::string Settings::file_text() const {
  // load_text looks every key up by name, so the order in which they are written here does not
  // matter when loading.
  config::Value value(config::Value::Object);
  value.set("sectorsPerTime", wipeOptions.sectors_per_time());
  value.set("pattern", wipeOptions.pattern());
  value.set("ignoreWriteErrors", wipeOptions.ignore_write_errors());
  value.set("ignoreReadErrors", wipeOptions.ignore_read_errors());
  value.set("ignoreCompareErrors", wipeOptions.ignore_compare_errors());
  value.set("updatePeriod", wipeOptions.update_period());
  // wipe_method_key throws std::runtime_error for an index outside the methods. Nothing here
  // catches it, so it reaches the callers of save and save_kept.
  value.set("mode", wipe_method_key(wipeOptions.mode()));
  value.set("jumpAfterErrorSectors", wipeOptions.jump_after_error_sectors());
  value.set("jumpAfterErrorDouble", wipeOptions.jump_after_error_double());
  value.set("verify", wipeOptions.verify());

  config::Value hidden(config::Value::List);
  for (const Drive& drive : hiddenDrives) {
    config::Value item(config::Value::Object);
    item.set("model", drive.model());
    item.set("serial", drive.serial());
    hidden.as_list().push_back(std::move(item));
  }
  value["hiddenDrives"] = hidden.as_list();
  value.set("hiddenDrivesAsked", hiddenDrivesAsked);

  value.set("notifierErrorOn", notifierErrorOn);
  value.set("notifierErrorArg", notifierErrorArg);
  value.set("notifierErrorPeriod", notifierErrorPeriod);
  value.set("notifierDoneOn", notifierDoneOn);
  value.set("notifierDoneArg", notifierDoneArg);
  value.set("notifierDonePeriod", notifierDonePeriod);
  value.set("wipeCertificateDrive", wipeCertificateDrive);
  value.set("wipeCertificateTechnician", wipeCertificateTechnician);
  value.set("wipeCertificateBackground", wipeCertificateBackground);
  value.set("exportCsv", exportCsv);
  value.set("exportTxt", exportTxt);

  return value.to_string(config::Braces::Omitted, config::Layout::Indented);
}

bool Settings::save(const char* path, std::string& why) const {
  // The text is built first, so an exception from file_text leaves the file on disk untouched.
  const std::string text = file_text();
  if (!write_file(path, text.data(), text.size(), why, ProgramFile::Settings)) {
    debug_log() << "Settings.cpp(286)\n";
    return false;
  }
  return true;
}

bool Settings::save_kept(std::string& why) const {
  KeptFile& file = settings_file();
  const std::string text = file_text();
  // There is no place when set_directory was never called or was given an empty directory; `why`
  // then gets the system's text for ENOENT.
  if (file.place().path().empty()) {
    why = g_strerror(ENOENT);
    debug_log() << "Settings.cpp(1302)\n";
    return false;
  }
  // Once the file has been refused, nothing is written there; `why` repeats the reason.
  if (file.refused()) {
    why = file.reason();
    debug_log() << "Settings.cpp(1303): " << file.place().path() << ": " << why << "\n";
    return false;
  }
  // When the name is no longer the link found at start-up, the settings are written to that name
  // in the settings directory, as save does.
  if (!file.still_linked())
    return save(file.place().path().c_str(), why);
  // Writes through to the file the link leads to, leaving the link as it is.
  if (!file.save(text.data(), text.size(), why)) {
    debug_log() << "Settings.cpp(1304): " << file.file().path() << ": " << why << "\n";
    return false;
  }
  return true;
}
