/*
 * Makes the folder at construction and keeps it both as a name in its parent and as the opened
 * folder. Files are handed out within it, and it is removed at destruction. A failed step leaves
 * path_ empty and inside_ refused.
 */
#include "TemporaryFolder.h"

#include "DebugLog.h"
#include "Files.h"

#include <glib.h>

#include <cerrno>
#include <ostream>

TemporaryFolder::TemporaryFolder(const std::string& pattern)
    : path_(make_temporary_folder(pattern, why_)) {
  if (path_.empty()) {
    debug_log() << "TemporaryFolder.cpp(14): " << pattern << ": " << why_ << "\n";
    inside_ = GuardedFile::refused(pattern, why_);
    return;
  }
  // Its way was walked just now, and only the program's own user or the operator may change it.
  place_ = GuardedFile::guarded(path_, platform::Trust::Operator);
  inside_ = place_.inside();
  if (!inside_.has_folder()) {
    why_ = inside_.reason();
    debug_log() << "TemporaryFolder.cpp(26): " << path_ << ": " << why_ << "\n";
    // Emptied so the destructor leaves alone a folder it could not open.
    path_.clear();
    inside_ = GuardedFile::refused(pattern, why_);
  }
}

GuardedFile TemporaryFolder::file(const std::string& name) const {
  if (!path_.empty() && !inside_.let_desktop_through())
    debug_log() << "TemporaryFolder.cpp(38): " << path_ << "\n";
  return inside_.beside(name);
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty())
    return;
  // The folder is tried only after removing its files succeeded.
  if (!inside_.remove_files() || !place_.remove_folder(inside_))
    debug_log() << "TemporaryFolder.cpp(22): " << path_ << ": " << g_strerror(errno) << "\n";
}
