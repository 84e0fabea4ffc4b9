// A file descriptor owned by one object, closed when it goes.
#pragma once

#include <unistd.h>

#include <cerrno>

namespace platform {

class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd = other.fd;
      other.fd = -1;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd; }
  // Hands the descriptor over: it is no longer closed here.
  int release() {
    const int kept = fd;
    fd = -1;
    return kept;
  }

private:
  // Closes the descriptor, leaving errno as the call that failed before set it.
  void reset() {
    if (fd >= 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
    }
  }
  int fd;
};

} // namespace platform
