// A folder of the program's own for files it hands to other programs for a while (a picture
// for the viewer): made in the system's folder for temporary files, and removed with the files
// in it when the object goes, so that nothing of a run is left there. A function-local static
// one goes when the program ends as a quit does.
#pragma once

#include "GuardedFile.h"

#include <string>

class TemporaryFolder {
public:
  // Makes the folder (make_temporary_folder, with `pattern`) and opens it once. When it cannot
  // be made, path() is empty, why() says why, with a debug-log line.
  explicit TemporaryFolder(const std::string& pattern);
  // Removes the files in the folder through the folder opened at the start, whatever stands at
  // its path by now, and then the folder itself when it still stands there; a failure is logged.
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // The folder's path (UTF-8); empty when it could not be made.
  const std::string& path() const { return path_; }
  // Why it could not be made: a sentence for the operator.
  const std::string& why() const { return why_; }
  // The file `name` in the folder, named in the folder opened at the start, to be handed to a
  // program started for the user whose desktop it is (the viewer): when that is another user
  // than the root program's, the folder now lets them pass through to it, but neither list nor
  // change it (GuardedFile::let_desktop_through), and the file written for them must be one that
  // they may read and only root may change (platform::Ownership::Desktop). Refused, as the
  // folder is, when it could not be made.
  GuardedFile file(const std::string& name) const;

private:
  // Made first: the constructor fills it while it makes the folder.
  std::string why_;
  std::string path_;
  // The folder as a name in the folder that holds it, and the folder itself.
  GuardedFile place_;
  GuardedFile inside_;
};
