// A folder of the program's own for files it hands to other programs for a while (a picture
// for the viewer): made in the system's folder for temporary files, and removed with the files
// in it when the object goes, so that nothing of a run is left there. A function-local static
// one goes when the program ends as a quit does.
#pragma once

#include <string>

class TemporaryFolder {
public:
  // Makes the folder (make_temporary_folder, with `pattern`). When it cannot be made, path() is
  // empty, why() says why, with a debug-log line.
  explicit TemporaryFolder(const std::string& pattern);
  // Removes the folder and the files in it, found anew by a guarded walk, since the program runs
  // as root; a failure is logged.
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // The folder's path (UTF-8); empty when it could not be made.
  const std::string& path() const { return path_; }
  // Why it could not be made: a sentence for the operator.
  const std::string& why() const { return why_; }

private:
  std::string path_;
  std::string why_;
};
