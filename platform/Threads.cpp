// Thread-related kernel32 calls.
#include "Win32.h"

#include <time.h>

#include <cerrno>

void Sleep(DWORD milliseconds) {
  // 1500 ms becomes 1 s and 500000000 ns, keeping nanoseconds below one billion as nanosleep
  // requires.
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal stops nanosleep with EINTR and the unslept time in remaining, so each retry sleeps
  // only the rest.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
