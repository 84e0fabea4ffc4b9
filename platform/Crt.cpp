/*
 * Maps the C runtime's low-level file and thread calls onto POSIX. The read, write and fsync
 * wrappers repeat a call that a signal interrupted, so callers see only a real outcome.
 * _beginthread hands a heap copy of the start and its argument to a detached thread, which frees
 * the copy before running the start.
 */
#include "Crt.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

int _read(int fd, void* buffer, unsigned int count) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, count);
    // EINTR means a signal came before any byte moved, so the call is repeated; any other failure
    // returns -1 with errno as the call set it.
    if (n >= 0 || errno != EINTR)
      return static_cast<int>(n);
  }
}

int _write(int fd, const void* buffer, unsigned int count) {
  for (;;) {
    const ssize_t n = ::write(fd, buffer, count);
    if (n >= 0 || errno != EINTR)
      return static_cast<int>(n);
  }
}

long long _lseeki64(int fd, long long offset, int origin) {
  return static_cast<long long>(::lseek(fd, static_cast<off_t>(offset), origin));
}

int _commit(int fd) {
  for (;;) {
    if (::fsync(fd) == 0)
      return 0;
    if (errno != EINTR)
      return -1;
  }
}

int _close(int fd) { return ::close(fd); }

namespace {

struct ThreadStart {
  void (*start)(void*);
  void* argument;
};

void* run_thread(void* raw) {
  // The record is copied out and freed before the start runs, so a start that never returns leaves
  // nothing allocated.
  ThreadStart call = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  call.start(call.argument);
  return nullptr;
}

} // namespace

std::uintptr_t _beginthread(void (*start)(void*), unsigned int stackSize, void* argument) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0)
    return static_cast<std::uintptr_t>(-1);
  // Detached: nothing joins these threads, so each one's resources go back when it ends.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0)
    pthread_attr_setstacksize(&attributes, stackSize);
  auto* call = new ThreadStart{start, argument};
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, run_thread, call);
  pthread_attr_destroy(&attributes);
  // run_thread never ran, so the record is freed here; pthread_create returns its error rather
  // than setting errno, so it is put in errno.
  if (error != 0) {
    delete call;
    errno = error;
    return static_cast<std::uintptr_t>(-1);
  }
  return static_cast<std::uintptr_t>(thread);
}
