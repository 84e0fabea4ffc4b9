#include "TemporaryFolder.h"

#include "DebugLog.h"
#include "Files.h"
#include "GuardedFile.h"

#include <glib.h>

#include <cerrno>
#include <ostream>

TemporaryFolder::TemporaryFolder(const std::string& pattern)
    : path_(make_temporary_folder(pattern, why_)) {
  if (path_.empty())
    debug_log() << "TemporaryFolder.cpp(14): " << pattern << ": " << why_ << "\n";
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty())
    return;
  const GuardedFile folder = GuardedFile::guarded(path_, platform::Trust::Operator);
  if (!folder.remove_folder())
    debug_log() << "TemporaryFolder.cpp(22): " << path_ << ": "
                << (folder.has_folder() ? g_strerror(errno) : folder.reason()) << "\n";
}
