// ShellExecuteA for the verb "open": an executable file is started itself, with the parameters
// as its arguments, as the Windows shell does; any other file or address goes to the desktop's
// opener ("xdg-open", or the program named by CVW_SHELL_OPEN). Either is started detached, in a
// session of its own, and not waited for. The Windows "open with" dialog (rundll32.exe) does not
// exist here and is reported as not associated.
//
// What the program hands to the desktop (platform::shell_open_watched: a picture, a download,
// the manual, a folder, an address) goes to the desktop's opener alone, executable or not: it is
// the desktop's to open as it opens anything of its user, and a file that a user could have made
// executable before the open must never be started by a program of root's. Starting a program
// stays for the callers that mean it (the launcher, which runs as its user).
//
// The desktop's opener is the desktop's program: where the program runs as root for another
// user's desktop (pkexec's operator, or the user who ran sudo), it is started as that user, as
// their desktop would start it, and never as root; what it writes goes nowhere of root's (its
// output and its errors to /dev/null). On Windows the shell of an elevated program opens files
// with the rights of the user who asked for them too.
//
// IsUserAnAdmin stands for the rights the program asks for on Windows: here, root.
#include "Machine.h"
#include "Operator.h"
#include "Win32.h"
#include "Win32Process.h"

#include <glib.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_address(const char* target) { return std::strstr(target, "://") != nullptr; }

bool is_program(const char* file) {
  return g_file_test(file, G_FILE_TEST_IS_REGULAR) && g_file_test(file, G_FILE_TEST_IS_EXECUTABLE);
}

// Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the child through an intermediate process that
// ends at once, so the child is nobody's to wait for.
bool start_detached(gchar** argv, const char* directory) {
  return g_spawn_async(
             directory, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, [](gpointer) { setsid(); },
             nullptr, nullptr, nullptr) != FALSE;
}

HINSTANCE start_program(LPCSTR file, LPCSTR parameters, LPCSTR directory) {
  gchar** arguments = nullptr;
  if (parameters != nullptr && *parameters != '\0' &&
      !g_shell_parse_argv(parameters, nullptr, &arguments, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SE_ERR_NOASSOC;
  }
  GPtrArray* argv = g_ptr_array_new();
  g_ptr_array_add(argv, const_cast<gchar*>(file));
  for (gchar** argument = arguments; argument != nullptr && *argument != nullptr; ++argument)
    g_ptr_array_add(argv, *argument);
  g_ptr_array_add(argv, nullptr);
  const bool started = start_detached(reinterpret_cast<gchar**>(argv->pdata), directory);
  g_ptr_array_free(argv, TRUE);
  g_strfreev(arguments);
  if (!started) {
    SetLastError(ERROR_ACCESS_DENIED);
    return SE_ERR_ACCESSDENIED;
  }
  return 42;
}

// The user whom the opener is started as, prepared before the start: what the child does
// between its fork and its exec must not allocate.
struct OpenerUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// Becomes the user of `data` (an OpenerUser) in the child, in a session of its own; a child
// that cannot become that user ends before it runs anything.
void become_user(gpointer data) {
  const auto* user = static_cast<const OpenerUser*>(data);
  setsid();
  if (setgroups(user->groups.size(), user->groups.data()) != 0 || setgid(user->gid) != 0 ||
      setuid(user->uid) != 0 || setuid(0) == 0)
    _exit(127);
}

// The groups of `account`: their own group and, when the system's user database names them,
// the groups that list them.
std::vector<gid_t> groups_of(const platform::OperatorAccount& account) {
  std::vector<gid_t> groups(64);
  const char* accounts = std::getenv("CVW_ACCOUNTS");
  if (account.name.empty() || (accounts != nullptr && *accounts != '\0'))
    return {account.gid};
  for (;;) {
    int count = static_cast<int>(groups.size());
    if (getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      return groups;
    }
    if (static_cast<std::size_t>(count) <= groups.size())
      return {account.gid};
    groups.resize(static_cast<std::size_t>(count));
  }
}

// The environment that the desktop of `account` gives its programs, as far as the program can
// tell it: their home and name, a plain search path, and of the program's own environment only
// the display, the desktop's names and the locale. The session's runtime folder and bus are
// the user's own where the system keeps them.
std::vector<std::string> environment_of(const platform::OperatorAccount& account) {
  std::vector<std::string> environment = {"HOME=" + account.home,
                                          "PATH=/usr/local/bin:/usr/bin:/bin"};
  if (!account.name.empty()) {
    environment.push_back("USER=" + account.name);
    environment.push_back("LOGNAME=" + account.name);
  }
  const char* kept[] = {"DISPLAY",          "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_CURRENT_DESKTOP",
                        "XDG_SESSION_TYPE", "DESKTOP_SESSION", "LANG",       "LANGUAGE"};
  for (const char* name : kept)
    if (const char* value = std::getenv(name); value != nullptr)
      environment.push_back(std::string(name) + "=" + value);
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::strncmp(*variable, "LC_", 3) == 0)
      environment.push_back(*variable);
  const std::string runtime = "/run/user/" + std::to_string(account.uid);
  struct stat status {};
  if (::stat(runtime.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
      status.st_uid == account.uid) {
    environment.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (::stat((runtime + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
      environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
  }
  return environment;
}

// Hands `target` to the desktop's opener. Returns a result of ShellExecuteA, with the last
// error set on a failure; `opener` receives the opener's process when it was started.
HINSTANCE start_opener(const char* target, GPid& opener) {
  const char* configured = std::getenv("CVW_SHELL_OPEN");
  std::string name = configured != nullptr && *configured != '\0' ? configured : "xdg-open";
  gchar* found = g_find_program_in_path(name.c_str());
  if (found == nullptr) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  gchar* argv[] = {found, const_cast<gchar*>(target), nullptr};
  const platform::OperatorAccount account = platform::desktop_account();
  bool started = false;
  if (geteuid() == 0 && account.elevated) {
    // Never as root: without the user's account (their home, at least) nothing is opened.
    if (account.home.empty()) {
      g_free(found);
      SetLastError(ERROR_NO_SUCH_USER);
      return SE_ERR_ACCESSDENIED;
    }
    OpenerUser user{account.uid, account.gid, groups_of(account)};
    const std::vector<std::string> variables = environment_of(account);
    std::vector<gchar*> envp;
    for (const std::string& variable : variables)
      envp.push_back(const_cast<gchar*>(variable.c_str()));
    envp.push_back(nullptr);
    const char* home =
        g_file_test(account.home.c_str(), G_FILE_TEST_IS_DIR) ? account.home.c_str() : "/";
    // Root's standard error may be a root terminal or a log of root's: not the user's to write.
    started = g_spawn_async(home, argv, envp.data(),
                            static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD |
                                                     G_SPAWN_STDOUT_TO_DEV_NULL |
                                                     G_SPAWN_STDERR_TO_DEV_NULL),
                            become_user, &user, &opener, nullptr) != FALSE;
  } else {
    started = g_spawn_async(
                  nullptr, argv, nullptr,
                  static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
                  [](gpointer) { setsid(); }, nullptr, &opener, nullptr) != FALSE;
  }
  g_free(found);
  if (!started) {
    opener = 0;
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  return 42;
}

// Whether shell_open may start an executable file itself.
enum class Programs {
  Run,         // ShellExecuteA: a program is started, with its parameters
  ToTheOpener, // handed to the desktop: everything goes to the desktop's opener
};

HINSTANCE shell_open(LPCSTR file, LPCSTR parameters, LPCSTR directory, GPid* opener,
                     Programs programs) {
  if (std::strcmp(file, "rundll32.exe") == 0) {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  if (!is_address(file) && !g_file_test(file, G_FILE_TEST_EXISTS)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
  }
  if (programs == Programs::Run && !is_address(file) && is_program(file))
    return start_program(file, parameters, directory);
  GPid started = 0;
  const HINSTANCE result = start_opener(file, started);
  if (result <= 32)
    return result;
  if (opener != nullptr)
    *opener = started;
  else // nobody watches it: its end is only reaped
    g_child_watch_add(
        started, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return result;
}

} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
  if (verb == nullptr || file == nullptr || std::strcmp(verb, "open") != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return SE_ERR_NOASSOC;
  }
  return shell_open(file, parameters, directory, nullptr, Programs::Run);
}

namespace platform {

HINSTANCE shell_open_watched(LPCSTR target, GPid& opener) {
  opener = 0;
  if (target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SE_ERR_NOASSOC;
  }
  return shell_open(target, nullptr, nullptr, &opener, Programs::ToTheOpener);
}

} // namespace platform

BOOL IsUserAnAdmin() {
  return platform::simulated_machine_chosen() || geteuid() == 0 ? TRUE : FALSE;
}
