/*
 * Reads and writes whole files for a program running as root. Every write goes through
 * write_guarded, which resolves the name by a guarded walk, refuses the program's own files, then
 * replaces the file in one step. write_file and save_for_operator differ only in who owns the new
 * file. make_temporary_folder runs the same walk before glib creates the folder.
 */
#include "Files.h"

#include "DebugLog.h"
#include "GuardedFile.h"

#include <glib.h>

#include <cerrno>
#include <ostream>

bool read_file(const std::string& name, std::string& text) {
  const platform::Descriptor fd(platform::open_for_reading(name.c_str()));
  // Fails when the open returns -1 or when read_to_end reports anything but 0.
  return fd.get() != -1 && platform::read_to_end(fd.get(), text) == 0;
}

namespace {

bool write_guarded(const std::string& name, const void* data, std::size_t length, std::string& why,
                   std::optional<ProgramFile> replacing, platform::Ownership ownership) {
  const GuardedFile file = GuardedFile::guarded(name, platform::Trust::Operator);
  if (!file.has_folder()) {
    why = file.reason();
    debug_log() << "Files.cpp(131): " << name << ": " << why << "\n";
    return false;
  }
  // A true answer means refusal; holds fills why itself, so only the log line is added here.
  if (ProgramFiles::instance().holds(file, replacing, why)) {
    debug_log() << "Files.cpp(140): " << name << ": " << why << "\n";
    return false;
  }
  if (!file.replace(data, length, ownership)) {
    // errno is read right after replace fails, so the reason names that attempt's system error.
    why = g_strerror(errno);
    debug_log() << "Files.cpp(135): " << name << ": " << why << "\n";
    return false;
  }
  return true;
}

} // namespace

bool write_file(const std::string& name, const void* data, std::size_t length, std::string& why,
                std::optional<ProgramFile> replacing) {
  // Ownership::New here; only save_for_operator may hand the new file to the operator.
  return write_guarded(name, data, length, why, replacing, platform::Ownership::New);
}

bool write_file(const std::string& name, const void* data, std::size_t length) {
  std::string why;
  // The reason is filled and then dropped, but write_guarded still writes its debug-log line.
  return write_file(name, data, length, why);
}

bool save_for_operator(const std::string& name, const std::string& bytes, std::string& why,
                       std::optional<ProgramFile> replacing) {
  return write_guarded(name, bytes.data(), bytes.size(), why, replacing,
                       platform::Ownership::Operator);
}

std::string make_temporary_folder(const std::string& pattern, std::string& why) {
  const std::string in = g_get_tmp_dir();
  // Checks the path to the intended folder first, so a way another user could change is refused
  // before anything is created.
  const GuardedFile way =
      GuardedFile::guarded(in + G_DIR_SEPARATOR_S + pattern, platform::Trust::Operator);
  if (!way.has_folder()) {
    why = way.reason();
    return std::string();
  }
  GError* error = nullptr;
  gchar* made = g_dir_make_tmp(pattern.c_str(), &error);
  if (made == nullptr) {
    why = error->message;
    g_error_free(error);
    return std::string();
  }
  // g_dir_make_tmp returns a path in the file system's encoding; it is converted to UTF-8, and
  // both glib strings are freed here.
  gchar* utf8 = g_filename_to_utf8(made, -1, nullptr, nullptr, nullptr);
  g_free(made);
  std::string folder = utf8 != nullptr ? utf8 : "";
  g_free(utf8);
  return folder;
}
