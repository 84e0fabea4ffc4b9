// wipedesk, the desktop program: start-up, the main window's life, and the exit code that the
// quit question chose (100 shut down, 101 restart, 0 desktop; -1, read as 255, on a failure;
// 128 + the signal's number when the system ended it with SIGTERM or SIGHUP, at any step).
//
// Every failure of start-up is logged and, since the default debug log is kept in memory where
// nobody would see it, also told on standard error in one line.
#include "BuildCommit.h"
#include "DebugLog.h"
#include "DriveTasks.h"
#include "DrivesFactory.h"
#include "Format.h"
#include "HistoryFile.h"
#include "MainLog.h"
#include "Process.h"
#include "ProgramConfig.h"
#include "ProgramInit.h"
#include "TopUI/TopUI.h"
#include "Translation.h"
#include "ViewModel.h"
#include "Win32Process.h"
#include "WipeModel.h"
#include "app/CommandLine.h"
#include "app/DebugSinks.h"
#include "app/DesktopInit.h"
#include "app/EndOnRequest.h"
#include "app/EndRequests.h"
#include "app/HistoryKeeper.h"
#include "app/LoadAtStart.h"
#include "app/MainWindow.h"
#include "app/ProgramLocks.h"
#include "app/SplashWindow.h"
#include "app/UpdateDialog.h"
#include "gtk/MessageBox.h"

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// How long the program waits, after its main loop, for the engine processes it ended.
constexpr int children_limit_ms = 5000;

int failed(const std::string& reason) {
  std::cerr << "wipedesk: " << reason << std::endl;
  return -1;
}

// The line on standard error for a failure of start-up: a failure of the program configuration
// says its own sentence, any other is named as it was thrown.
std::string reason_of(const std::exception& e) {
  if (const auto* config = dynamic_cast<const ProgramConfigError*>(&e))
    return config->reason();
  return "cannot start: " + std::string(e.what());
}

// A program configuration of the wrong shape, which the program cannot run without: told in a
// box that names the file and the member (when GTK runs), and in one line on standard error.
int configuration_fault(const config::Value::Exception& e, const char* argv0, bool toolkit) {
  const std::string file = argv0 != nullptr ? program_config_file(argv0) : "";
  debug_log() << "main.cpp(132): " << file << ": " << e.what() << "\n";
  if (toolkit)
    gtk::message_box(gtk::MessageKind::Error,
                     format(gettext("The program configuration %1 cannot be used: %2.\n\nThe "
                                    "program cannot start without it."),
                            file, e.what()),
                     nullptr);
  return failed("the program configuration " + file + " cannot be used: " + e.what());
}

int start_and_run(int argc, char** argv, EndRequests& requests, DesktopInitSteps& steps) {
  const bool hasProgram = argc >= 1 && argv != nullptr && argv[0] != nullptr;
  // The program's own files are known before anything is written, the debug file first of all:
  // "dbg=" may name none of them, nor any other file of the program's folder. Listing them logs
  // nothing, so that the banner stays the debug log's first line.
  if (hasProgram)
    list_program_files(program_config_file(argv[0]));
  choose_debug_sink(argc, argv);
  debug_log() << "main.cpp(54): "
              << "Corvana Wipe"
              << "; revision " << program_revision() << "; commit " << build_commit << "\n";

  config::Value& configuration = program_config();
  if (!program_init(configuration, argc, argv, steps)) {
    debug_log() << "main.cpp(57)\n";
    return failed(hasProgram ? "cannot start GTK: no display" : "no program on the command line");
  }

  // The drives of the real machine are the system's: reading and wiping them takes root.
  if (!IsUserAnAdmin()) {
    debug_log() << "main.cpp(60)\n";
    const RightsRefusal refusal = rights_refusal(configuration.get_string("Program Path"));
    gtk::message_box(gtk::MessageKind::Error, refusal.text, nullptr);
    return failed(refusal.line);
  }

  const std::string folder = configuration.get_string("Program Path");
  // The history, and the file an administrator's link there leads to, found once.
  HistoryFile history(folder);
  const ProgramLocks locks(program_config_file(argv[0]), history);
  if (!locks.held())
    return failed(locks.refusal());

  // A request to end that comes while a window of start-up is open answers it as closed.
  show_splash(nullptr, SplashUse::StartUp);
  if (requests.requested())
    return requests.exit_code();

  // Nothing goes to the network unless the configuration names an address.
  if (configuration.has("Update URL") &&
      run_update_dialog(nullptr, configuration.get_string("Update URL"),
                        configuration.get_string("Program Name") + " " +
                            configuration.get_string("Program Revision")))
    return 0; // the new version is being installed
  if (requests.requested())
    return requests.exit_code();

  GtkWidget* content = nullptr;
  GtkWidget* window = make_main_window(configuration.get_string("Program Name"), content);
  ViewModelFactoryImpl viewModels(configuration);
  WipeModelFactoryImpl wipeModels(configuration);
  DriveTasks tasks;
  int exitCode = -1;
  {
    TopUI top(system_drives_factory(), viewModels, wipeModels, tasks, GTK_WINDOW(window));
    gtk_container_add(GTK_CONTAINER(content), top.widget());
    show_main_window(window);
    tell_unusable_settings(steps.unusable_settings(), steps.settings_refusal(), GTK_WINDOW(window));
    top.start();

    const bool saveHistory = load_history(history, GTK_WINDOW(window));
    // The history is saved after each finished wipe, and again at the end.
    std::optional<HistoryKeeper> keeper;
    if (saveHistory) {
      keeper.emplace(MainLog::instance(), history, GTK_WINDOW(window));
      keeper->tell_if_unwritable();
    }
    EndOnRequest ending(requests, top, keeper ? &*keeper : nullptr);
    top.keep_history_with(keeper ? &*keeper : nullptr);

    exitCode = top.run();

    top.end_tasks();
    // Nobody may be there to answer a box when the system ended the program.
    if (keeper && !keeper->save_at_exit(!ending.requested()))
      debug_log() << "main.cpp(119): " << MainLog::instance().kept_in() << "\n";
  }
  gtk_widget_destroy(window);
  if (!Process::reap_abandoned_children(children_limit_ms))
    debug_log() << "main.cpp(121): " << Process::abandoned_children() << "\n";
  return exitCode;
}

// The whole program, served from its start to its end when the system asks it to end.
int run(int argc, char** argv) {
  // "--help" and "--version" are answered before anything starts.
  if (const std::optional<int> answered = program_information(argc, argv, build_commit, std::cout))
    return *answered;
  int exitCode = -1;
  {
    EndRequests requests;
    DesktopInitSteps steps;
    try {
      exitCode = start_and_run(argc, argv, requests, steps);
    } catch (const config::Value::Exception& e) {
      // Every other file the program reads catches its own faults of shape.
      exitCode = configuration_fault(e, argc >= 1 && argv != nullptr ? argv[0] : nullptr,
                                     steps.toolkit_started());
    }
    // What is left is the return: a request now must not cut it off, nor one that comes
    // while the watch goes.
    platform::ignore_end_requests();
  }
  return exitCode;
}

} // namespace

int main(int argc, char** argv) {
  platform::ignore_broken_pipe();
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    debug_log() << "main.cpp(124): " << e.what() << "\n";
    return failed(reason_of(e));
  } catch (...) {
    debug_log() << "main.cpp(126)\n";
    return failed("cannot start");
  }
}
