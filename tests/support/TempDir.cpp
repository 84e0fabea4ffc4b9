/*
 * Makes a unique temporary directory with mkdtemp and removes it recursively on destruction,
 * ignoring errors. Two helpers use it: one makes a sticky folder that anyone may write to, and one
 * binds a Unix socket file.
 */
#include "TempDir.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern's own buffer is passed and then
  // kept as the path.
  std::string pattern = (std::filesystem::temp_directory_path() / "cvw-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string sticky_shared_folder(const TempDir& place) {
  namespace fs = std::filesystem;
  const std::string top = fs::canonical(place.path()).string();
  fs::permissions(top, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  const std::string shared = top + "/shared";
  fs::create_directory(shared);
  // Mode 01777 is the sticky bit plus every permission for all; "" results when chmod fails.
  return chmod(shared.c_str(), 01777) == 0 ? shared : "";
}

bool make_socket(const std::string& path) {
  sockaddr_un address{};
  // The path must leave room for a terminating zero, which the zeroed address supplies.
  if (path.size() >= sizeof address.sun_path)
    return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd == -1)
    return false;
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // The socket file stays bound at the path after the descriptor is closed, with nobody serving
  // it.
  close(fd);
  return bound == 0;
}
