// A fresh temporary directory, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// A folder "shared" of the test's user (root's, where it runs as root) in `place`, where
// everyone may add files, sticky as /tmp is, on a way that others may walk; "" when it cannot
// be made so.
std::string sticky_shared_folder(const TempDir& place);

// A socket bound at `path` by nobody from then on (its descriptor closed). Returns whether it
// was made.
bool make_socket(const std::string& path);
