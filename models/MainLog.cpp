#include "MainLog.h"

#include "ConfigValue.h"
#include "DebugLog.h"
#include "Files.h"
#include "HistoryFile.h"
#include "LocalTime.h"
#include "WipeMethod.h"

#include <glib.h>
#include <libintl.h>

#include <cerrno>
#include <ostream>
#include <string_view>

MainLog& MainLog::instance() {
  static MainLog log;
  return log;
}

void MainLog::add(const Entry& entry) {
  entries_.push_back(entry);
  ++unsaved_;
  if (!kept_in().empty())
    save_kept();
  if (callback_ != nullptr)
    callback_->added(*this);
}

void MainLog::assign(const std::vector<Entry>& entries) {
  entries_ = entries;
  unsaved_ = 0;
  if (callback_ != nullptr)
    callback_->reset(*this);
}

const MainLog::Entry* MainLog::find(const std::string& model, const std::string& serial) const {
  if (model.empty() || serial.empty())
    return nullptr;
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
    if (entry->model() == model && entry->serial() == serial)
      return &*entry;
  return nullptr;
}

bool MainLog::load(const std::string& path) {
  std::string text;
  if (!read_file(path, text)) {
    debug_log() << "MainLog.cpp(148)\n";
    return false;
  }
  return load_text(text);
}

bool MainLog::load_text(const std::string& text) {
  config::Value value;
  const char* end = nullptr;
  if (!value.parse(text.c_str(), &end)) {
    debug_log() << "MainLog.cpp(153)\n";
    return false;
  }
  // The parser reads up to the first NUL byte. A history that holds one would load as the part
  // before it, and the next save would destroy the rest: such a file is not read at all.
  if (end != text.c_str() + text.size()) {
    debug_log() << "MainLog.cpp(156): a NUL byte at offset " << (end - text.c_str()) << "\n";
    return false;
  }
  std::vector<Entry> entries;
  try {
    for (const config::Value& item : value.as_list()) {
      Entry entry;
      // Older files hold the time in 32 bits, sign-extended: it reads the same.
      entry.set_time(item.get("time").as_number());
      entry.set_model(item.get_string("model"));
      entry.set_serial(item.get_string("serial"));
      // Written only for a drive that reports no model or serial, and not by older versions.
      for (const auto& [key, set] : {std::pair{"device", &Entry::set_device},
                                     std::pair{"modelStandIn", &Entry::set_model_stand_in},
                                     std::pair{"serialStandIn", &Entry::set_serial_stand_in}})
        if (item.has(key))
          (entry.*set)(item.get_string(key));
      entry.set_wipe_method(item.get_string("wipeMethod"));
      entry.set_wipe_lba(static_cast<std::uint64_t>(item.get("wipeLba").as_number()));
      entry.set_wipe_sectors(static_cast<std::uint64_t>(item.get("wipeSectors").as_number()));
      entry.set_errors(static_cast<std::uint32_t>(item.get_number("errors")));
      entries.push_back(std::move(entry));
    }
  } catch (const config::Value::Exception& e) {
    debug_log() << "MainLog.cpp(175): " << e.what() << "\n";
    return false;
  }
  assign(entries);
  return true;
}

std::string MainLog::file_text() const {
  config::Value list(config::Value::List);
  config::Value::Items& items = list.as_list();
  items.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    config::Value item(config::Value::Object);
    item.set("time", static_cast<long long>(entry.time()));
    item.set("model", entry.model());
    item.set("serial", entry.serial());
    // Only where they name a drive: the records of every other drive stay as they always were,
    // for whoever else reads the file.
    for (const auto& [key, text] :
         {std::pair{"device", &entry.device()}, std::pair{"modelStandIn", &entry.model_stand_in()},
          std::pair{"serialStandIn", &entry.serial_stand_in()}})
      if (!text->empty())
        item.set(key, *text);
    item.set("wipeMethod", entry.wipe_method());
    item.set("wipeLba", static_cast<unsigned long long>(entry.wipe_lba()));
    item.set("wipeSectors", static_cast<unsigned long long>(entry.wipe_sectors()));
    item.set("errors", static_cast<unsigned int>(entry.errors()));
    items.push_back(std::move(item));
  }
  return list.to_string(config::Braces::Omitted, config::Layout::Indented);
}

bool MainLog::save(const std::string& path) const {
  std::string why;
  return save(path, why);
}

bool MainLog::save(const std::string& path, std::string& why) const {
  const std::string text = file_text();
  if (!write_file(path, text.data(), text.size(), why)) {
    debug_log() << "MainLog.cpp(207)\n";
    return false;
  }
  return true;
}

void MainLog::SaveWatch::kept_aside(const std::string&, const std::string&, const std::string&,
                                    const std::string&) {}

void MainLog::keep_in(const HistoryFile& history, SaveWatch* watch) {
  keptIn = history;
  saveWatch = watch;
}

bool MainLog::save_kept() {
  if (kept_in().empty())
    return false;
  // A file that others share (through the administrator's link) keeps its owner and
  // permissions: a save by the root program would otherwise take it from them.
  const std::string text = file_text();
  const std::string path = kept_in();
  std::string why, keptAs;
  const HistoryFile::Save saved = keptIn.save(text.data(), text.size(), why, keptAs);
  const int error = errno;
  if (saved == HistoryFile::Save::KeptAside) {
    debug_log() << "MainLog.cpp(250): " << path << ": " << why << "; kept as " << keptAs << "\n";
    if (saveWatch != nullptr)
      saveWatch->kept_aside(path, why, kept_in(), keptAs);
  }
  if (saved == HistoryFile::Save::Failed) {
    saveFault = g_strerror(error);
    debug_log() << "MainLog.cpp(207)\n";
  } else {
    saveFault.clear();
    unsaved_ = 0;
  }
  if (saveWatch != nullptr)
    saveWatch->saved(kept_in(), saved != HistoryFile::Save::Failed);
  return saved != HistoryFile::Save::Failed;
}

bool MainLog::can_save_kept(std::string& why) const {
  return kept_in().empty() || keptIn.file().can_replace(why);
}

MainLog::StartLoad MainLog::load_for_start(HistoryFile& history, std::string& keptAs) {
  StartFault fault;
  return load_for_start(history, keptAs, fault);
}

MainLog::StartLoad MainLog::load_for_start(HistoryFile& history, std::string& keptAs,
                                           StartFault& fault) {
  if (history.refused())
    return StartLoad::Refused;
  if (!history.set_aside_for().empty())
    return load_set_aside(history, keptAs, fault);
  // A link to a file not made yet is a first run too: the first save makes that file.
  const GuardedFile& file = history.file();
  if (file.standing() == platform::Standing::Nothing)
    return StartLoad::FirstRun;
  std::string text, why;
  if (history.read(text, why)) {
    if (load_text(text))
      return StartLoad::Loaded;
    why = gettext("it does not have the form of a wipe log");
  } else {
    debug_log() << "MainLog.cpp(148)\n";
  }
  fault.load = why;
  const GuardedFile place = history.place();
  const std::string name = history.aside_name();
  const std::string aside = place.beside(name).path();
  if (!history.keep_aside(name)) {
    const int error = errno;
    fault.keepAside = g_strerror(error);
    debug_log() << "MainLog.cpp(236): " << place.path() << " cannot be loaded nor renamed to "
                << aside << ": " << g_strerror(error) << "\n";
    return StartLoad::CannotKeepAside;
  }
  debug_log() << "MainLog.cpp(230): " << place.path() << " cannot be loaded; kept as " << aside
              << "\n";
  keptAs = aside;
  return StartLoad::KeptAside;
}

MainLog::StartLoad MainLog::load_set_aside(HistoryFile& history, std::string& keptAs,
                                           StartFault& fault) {
  // The file is root's where the walk found its way sound, and nobody saves it while its lock is
  // nobody's: its records go on in the program folder. What another user made is never read.
  const std::string target = history.file().path();
  if (history.file().has_folder() && history.file().standing() == platform::Standing::RegularFile) {
    std::string text, why;
    if (!history.read(text, why))
      debug_log() << "MainLog.cpp(1401): " << target << ": " << why << "\n";
    else if (!load_text(text))
      debug_log() << "MainLog.cpp(1404): " << target << ": not a wipe log\n";
  }
  fault.load = history.set_aside_for();
  const GuardedFile place = history.place();
  const std::string name = history.aside_name();
  const std::string aside = place.beside(name).path();
  if (!history.keep_aside(name)) {
    const int error = errno;
    fault.keepAside = g_strerror(error);
    debug_log() << "MainLog.cpp(1402): " << place.path() << " cannot be renamed to " << aside
                << ": " << g_strerror(error) << "\n";
    return StartLoad::CannotKeepAside;
  }
  debug_log() << "MainLog.cpp(1400): " << target << ": " << fault.load << "; " << place.path()
              << " kept as " << aside << "\n";
  keptAs = aside;
  // Saved at once, so that the records read are in the program folder whatever comes; a save
  // that fails is told as the folder's, which start-up checks.
  std::string saveWhy, savedAside;
  const std::string saved = file_text();
  if (history.save(saved.data(), saved.size(), saveWhy, savedAside) == HistoryFile::Save::Failed) {
    const int error = errno;
    debug_log() << "MainLog.cpp(1403): " << place.path() << ": " << g_strerror(error) << "\n";
  }
  return StartLoad::LinkKeptAside;
}

std::string format_log_time(std::int64_t time) {
  return format_local_time_or_number(time, "%x %X");
}

std::string csv_quote(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void MainLog::Entry::set_drive(const RecordedDrive& drive) {
  model_ = drive.model;
  serial_ = drive.serial;
  device_ = drive.device;
  modelStandIn = drive.modelStandIn;
  serialStandIn = drive.serialStandIn;
}

std::string MainLog::Entry::to_text() const {
  std::string text = "*** " + format_log_time(time_) + " ***";
  if (!device_.empty()) {
    text += "\n  ";
    text += gettext("DEVICE: ");
    text += device_;
  }
  text += "\n  ";
  text += gettext("MODEL: ");
  text += model_.empty() ? modelStandIn : model_;
  text += "\n  ";
  text += gettext("SERIAL: ");
  text += serial_.empty() ? serialStandIn : serial_;
  text += "\n  ";
  text += gettext("WIPE METHOD: ");
  // In the operator's language, also for a wipe recorded while the program spoke another.
  text += translated_wipe_method_name(wipeMethod);
  text += "\n  ";
  text += gettext("WIPE LBA: ");
  text += std::to_string(wipeLba);
  text += "\n  ";
  text += gettext("WIPE SECTORS: ");
  text += std::to_string(wipeSectors);
  text += "\n  ";
  text += gettext("ERRORS: ");
  text += std::to_string(errors_);
  return text;
}

std::string MainLog::to_text() const {
  std::string text;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0)
      text += '\n';
    text += entries_[i].to_text();
  }
  return text;
}

namespace {

// A text that a drive reports or a history file holds (a model, a serial, a method's name), as a
// field of the export: one that begins with a character that makes a spreadsheet take the cell
// for a formula ("=", "+", "-", "@", a tab or a carriage return) gets a "'" before it, which
// the spreadsheet shows as text, and the result is quoted as every text is.
std::string csv_text(const std::string& text) {
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  return csv_quote(formula ? "'" + text : text);
}

// The time is written bare, as in every locale whose date and time hold no comma, quote or line
// end; one that does would shift the columns, so it is quoted. It is the program's own text and
// takes no "'": a date, or, for a time that no calendar holds, its number, which must stay a
// number when negative too.
std::string csv_time(std::int64_t time) {
  std::string text = format_log_time(time);
  if (text.find_first_of(",\"\r\n") != std::string::npos)
    return csv_quote(text);
  return text;
}

} // namespace

std::string MainLog::to_csv() const {
  // The columns of the device and the stand-ins come last, so that a reader of the first seven
  // finds them where they always were.
  std::string csv = "TIME,MODEL,SERIAL,WIPE METHOD,WIPE LBA,WIPE SECTORS,ERRORS,DEVICE,"
                    "MODEL STAND-IN,SERIAL STAND-IN\n";
  for (const Entry& entry : entries_) {
    csv += csv_time(entry.time());
    csv += ',';
    csv += csv_text(entry.model());
    csv += ',';
    csv += csv_text(entry.serial());
    csv += ',';
    csv += csv_text(entry.wipe_method());
    csv += ',';
    csv += std::to_string(entry.wipe_lba());
    csv += ',';
    csv += std::to_string(entry.wipe_sectors());
    csv += ',';
    csv += std::to_string(entry.errors());
    for (const std::string* text :
         {&entry.device(), &entry.model_stand_in(), &entry.serial_stand_in()}) {
      csv += ',';
      csv += csv_text(*text);
    }
    csv += '\n';
  }
  return csv;
}
