/*
 * Copies each singleton in the member initializers before any is reset; every one but the locale
 * then gets a fresh value. The destructor copies all six back, the locale included.
 */
#include "SingletonGuard.h"

#include "ProgramConfig.h"

SingletonGuard::SingletonGuard()
    : configuration(program_config()), settings(Settings::instance()),
      settingsDirectory(Settings::directory()), history(MainLog::instance()),
      programFiles(ProgramFiles::instance()), locale(Locale::instance()) {
  program_config() = config::Value(config::Value::Object);
  Settings::instance() = Settings();
  // The directory is set apart from the instance, so the fresh Settings alone would leave the
  // earlier directory in place.
  Settings::set_directory("");
  MainLog::instance() = MainLog();
  ProgramFiles::instance() = ProgramFiles();
}

SingletonGuard::~SingletonGuard() {
  program_config() = configuration;
  Settings::instance() = settings;
  Settings::set_directory(settingsDirectory);
  MainLog::instance() = history;
  ProgramFiles::instance() = programFiles;
  Locale::instance() = locale;
}
