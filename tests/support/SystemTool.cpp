/*
 * Looks up and runs outside tools through GLib, blocking until they end. run_as_user builds on
 * run_tool with setpriv, which can_act_as_another_user checks for first.
 */
#include "SystemTool.h"

#include <glib.h>
#include <unistd.h>

std::string find_tool(const char* name) {
  // The system folders are searched before PATH, so /usr/sbin/mkfs.fat wins over a copy earlier on
  // PATH.
  for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    const std::string path = std::string(folder) + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE))
      return path;
  }
  gchar* found = g_find_program_in_path(name);
  std::string path = found != nullptr ? found : "";
  g_free(found);
  return path;
}

bool run_tool(const std::vector<std::string>& argv, std::string& output) {
  // g_spawn_sync takes non-const char*, so the arguments are copied to get writable buffers.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& a : copy)
    args.push_back(a.data());
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // Without G_SPAWN_SEARCH_PATH, argv[0] must be a path, which is what find_tool gives.
  const bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                &out, &err, &status, &error);
  output = argv.empty() ? std::string() : argv[0] + ": ";
  if (error != nullptr) {
    output += error->message;
    g_error_free(error);
  }
  output += out != nullptr ? out : "";
  output += err != nullptr ? err : "";
  g_free(out);
  g_free(err);
  // g_spawn_check_wait_status is true only for a normal exit with status 0, so a signal or a
  // nonzero code both give false.
  return ran && g_spawn_check_wait_status(status, nullptr);
}

bool run_as_user(unsigned int id, const std::string& command, std::string& output) {
  const std::string user = std::to_string(id);
  // The same number serves as user and group id, so 65534 runs with uid and gid 65534.
  return run_tool({find_tool("setpriv"), "--reuid=" + user, "--regid=" + user, "--clear-groups",
                   "/bin/sh", "-c", command},
                  output);
}

bool can_act_as_another_user(std::string& why) {
  if (::geteuid() != 0)
    why = "acting as another user needs root";
  else if (find_tool("setpriv").empty())
    why = "setpriv is missing to act as another user";
  else
    return true;
  return false;
}
