// What the operator chooses once and keeps: the default wipe options, the hidden drives, the
// sounds for a failed and a finished wipe, the certificate's texts and background, and the files
// the history is exported to after each wipe. One process-wide instance, kept in "settings.cfg"
// in the settings directory (the program's own), or in the file that an administrator's link
// there leads to (see KeptFile); the settings dialog works on copies.
#pragma once

#include "Drive.h"
#include "KeptFile.h"
#include "WipeOptions.h"

#include <string>
#include <vector>

class Settings {
public:
  // The defaults: default wipe options, no hidden drives (and not asked which), both sounds on
  // without a file or repeat, empty certificate texts and export files.
  Settings() = default;

  // The process-wide instance, made with the defaults on first use.
  static Settings& instance();

  // The settings directory, without a trailing separator; empty until start-up sets it.
  static const std::string& directory();
  // Sets the settings directory and finds the file the settings are kept in there, once:
  // "settings.cfg", or the file an administrator's link there leads to, or none, refused, with
  // the reason (see KeptFile). No file for an empty directory.
  static void set_directory(const std::string& directory);
  // The file the settings are kept in.
  static const KeptFile& kept_file();

  WipeOptions& wipe_options() { return wipeOptions; }
  const WipeOptions& wipe_options() const { return wipeOptions; }
  void set_wipe_options(const WipeOptions& options) { wipeOptions = options; }

  // Only the model and serial of each entry matter.
  std::vector<Drive>& hidden_drives() { return hiddenDrives; }
  const std::vector<Drive>& hidden_drives() const { return hiddenDrives; }
  void set_hidden_drives(const std::vector<Drive>& drives) { hiddenDrives = drives; }
  // Whether an entry of the hidden list has the drive's model and serial, byte for byte.
  bool is_hidden(const Drive& drive) const;
  // Whether the operator has been asked which drives to hide, so that an empty hidden list is
  // their choice rather than one not made yet. A file without it (of an older version) has not.
  bool hidden_drives_asked() const { return hiddenDrivesAsked; }
  void set_hidden_drives_asked(bool asked) { hiddenDrivesAsked = asked; }

  bool notifier_error_on() const { return notifierErrorOn; }
  void set_notifier_error_on(bool on) { notifierErrorOn = on; }
  // The sound file for a failed wipe, a name in the program's directory.
  const std::string& notifier_error_arg() const { return notifierErrorArg; }
  void set_notifier_error_arg(const std::string& arg) { notifierErrorArg = arg; }
  // Seconds between repeats of that sound; 0 plays it once.
  int notifier_error_period() const { return notifierErrorPeriod; }
  void set_notifier_error_period(int period) { notifierErrorPeriod = period; }

  bool notifier_done_on() const { return notifierDoneOn; }
  void set_notifier_done_on(bool on) { notifierDoneOn = on; }
  const std::string& notifier_done_arg() const { return notifierDoneArg; }
  void set_notifier_done_arg(const std::string& arg) { notifierDoneArg = arg; }
  int notifier_done_period() const { return notifierDonePeriod; }
  void set_notifier_done_period(int period) { notifierDonePeriod = period; }

  const std::string& wipe_certificate_drive() const { return wipeCertificateDrive; }
  void set_wipe_certificate_drive(const std::string& text) { wipeCertificateDrive = text; }
  const std::string& wipe_certificate_technician() const { return wipeCertificateTechnician; }
  void set_wipe_certificate_technician(const std::string& text) {
    wipeCertificateTechnician = text;
  }
  // Path of the certificate's background picture.
  const std::string& wipe_certificate_background() const { return wipeCertificateBackground; }
  void set_wipe_certificate_background(const std::string& path) {
    wipeCertificateBackground = path;
  }

  // Files the history is exported to after each wipe; empty: none.
  const std::string& export_csv() const { return exportCsv; }
  void set_export_csv(const std::string& path) { exportCsv = path; }
  const std::string& export_txt() const { return exportTxt; }
  void set_export_txt(const std::string& path) { exportTxt = path; }

  // Reads the settings file at `path` (UTF-8) into this object. Returns false, with a debug-log
  // line, when the file cannot be read or parsed (nothing changes) or is of another shape: a
  // top level that is not an Object, a key that is missing or of another type (a hidden drive
  // that is not an Object or lacks a text among them), a "mode" that names no wipe method. What
  // was stored before the failing key stays stored: the ten wipe options together, then the
  // hidden drives together, then each later key on its own. "hiddenDrivesAsked", read last, may
  // be missing (false).
  bool load(const char* path);

  // How load_kept went.
  enum class KeptLoad {
    Loaded,   // from the file
    Nothing,  // nothing stands there: a first run
    Unusable, // it cannot be read, or load refuses it: nothing changes, or as load leaves it
    Refused,  // the file, or the way to it, is another user's (see KeptFile)
  };
  // Reads the settings from the file they are kept in (kept_file) as load does. Refused, with
  // `why` receiving the reason (a sentence for the operator): nothing is read, and from then on
  // nothing is written there either (save_kept).
  KeptLoad load_kept(std::string& why);
  // Writes every setting to `path`, replacing the file in one step (a temporary file, then a
  // rename; write_file, which may replace the program's own settings but no other file of the
  // program's own). Returns false, with a debug-log line and `why` receiving the reason for the
  // operator, when it cannot. Throws std::runtime_error when the stored method index names no
  // method.
  bool save(const char* path, std::string& why) const;
  // The same, telling nobody why.
  bool save(const char* path) const;
  // Saves the settings where they are kept (kept_file): in the settings directory as save does,
  // or, where the name there is still the administrator's link it was when the file was found,
  // to the file it leads to (KeptFile::save), the link staying as it is. Nothing is written
  // where the file was refused. Returns false, with a debug-log line and `why` receiving the
  // reason for the operator, when it cannot. Throws as save does.
  bool save_kept(std::string& why) const;
  // The text of every setting, as save writes it. Throws as save does.
  std::string file_text() const;

private:
  // Takes the settings from `text`, as load does from a file's.
  bool load_text(const std::string& text);

  WipeOptions wipeOptions;
  std::vector<Drive> hiddenDrives;
  bool notifierErrorOn = true;
  std::string notifierErrorArg;
  int notifierErrorPeriod = 0;
  bool notifierDoneOn = true;
  std::string notifierDoneArg;
  int notifierDonePeriod = 0;
  std::string wipeCertificateDrive;
  std::string wipeCertificateTechnician;
  std::string wipeCertificateBackground;
  std::string exportCsv;
  std::string exportTxt;
  bool hiddenDrivesAsked = false;
};
