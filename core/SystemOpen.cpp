/*
 * Opens a target with whatever the desktop associates with it. system_open converts the UTF-8 name
 * to the system's encoding and asks the shell to open it; where nothing is associated, it starts
 * the system's open-with dialog instead. When a process is started, a child watch holds an
 * OpenerWatch until that process ends, and a nonzero exit code is reported through the failed
 * callback.
 */
#include "Files.h"

#include "DebugLog.h"
#include "Format.h"
#include "Guarded.h"
#include "Operator.h"
#include "Translation.h"
#include "Win32.h"
#include "Win32Process.h"

#include <glib.h>

#include <cerrno>
#include <memory>
#include <ostream>

namespace {

// What a started opener's end is told to.
struct OpenerWatch {
  std::string target;
  OpenFailed failed;
};

void on_opener_end(GPid opener, gint status, gpointer data) {
  // Takes ownership of the OpenerWatch that system_open allocated, so it is freed however this
  // callback returns.
  const std::unique_ptr<OpenerWatch> watch(static_cast<OpenerWatch*>(data));
  g_spawn_close_pid(opener);
  guarded("SystemOpen.cpp(40)", "SystemOpen.cpp(41)", [&] {
    const int code = platform::exit_status(status);
    if (code == 0)
      return;
    debug_log() << "SystemOpen.cpp(38): " << watch->target << " " << code << "\n";
    if (watch->failed)
      watch->failed(format(gettext("the program that opens it on this desktop ended with the "
                                   "code %1"),
                           std::to_string(code)));
  });
}

// The reason for the operator of a failed ShellExecuteA, by its result and the last error.
std::string reason_of(HINSTANCE result, DWORD error) {
  if (result == SE_ERR_FNF)
    return g_strerror(ENOENT);
  if (error == ERROR_NO_SUCH_USER)
    return format(gettext("it is not opened as root, and the account of the user ID %1, for whom "
                          "it would be opened, cannot be looked up"),
                  std::to_string(platform::desktop_account().uid));
  return gettext("no program on this system opens it");
}

} // namespace

bool system_open(const std::string& target, std::string& why, OpenFailed failed) {
  gchar* converted = g_locale_from_utf8(target.c_str(), -1, nullptr, nullptr, nullptr);
  if (converted == nullptr) {
    debug_log() << "SystemOpen.cpp(16): " << target << "\n";
    why = gettext("its name cannot be written in the system's encoding");
    return false;
  }
  GPid opener = 0;
  HINSTANCE result = platform::shell_open_watched(converted, opener);
  // Shell results of 32 or less are failures. The last error is read first, since logging could
  // change it.
  if (result <= 32) {
    const DWORD error = GetLastError();
    debug_log() << "SystemOpen.cpp(23): " << converted << " " << result << "\n";
    why = reason_of(result, error);
    // `why` keeps the first reason, but the result becomes that of the open-with dialog, so the
    // call can still return true.
    if (result == SE_ERR_NOASSOC) {
      const std::string parameters = std::string("shell32,OpenAs_RunDLL ") + converted;
      result = ShellExecuteA(nullptr, "open", "rundll32.exe", parameters.c_str(), nullptr,
                             SW_SHOWNORMAL);
    }
  }
  g_free(converted);
  if (opener != 0)
    g_child_watch_add(opener, on_opener_end, new OpenerWatch{target, std::move(failed)});
  return result > 32;
}
