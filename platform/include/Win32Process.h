// Child processes and the running program, as the rest of the system uses them on Windows:
// the program's own file, ending a child, reading a child's exit, and channels on the pipes
// that GLib's spawn calls hand out.
//
// Implements just enough of the Windows process calls for this project. On Windows a GLib
// channel on a pipe descriptor is a win32 channel; here it is a Unix one. A child that
// TerminateProcess ends with exit code 9 is killed here by signal 9, which reads as the same
// status through exit_status.
#pragma once

#include "Win32.h"

#include <glib.h>

#include <cstddef>

// The full path of the running program's file, as the system started it (links resolved),
// written to `fileName` with a terminating NUL. Only `module` 0, the program itself, is
// implemented. Returns the length without the NUL; 0 with the last error set on failure; `size`
// with ERROR_INSUFFICIENT_BUFFER (and the text cut) when the buffer is too small.
DWORD GetModuleFileNameA(HINSTANCE module, LPSTR fileName, DWORD size);

namespace platform {

// Ends the child `process` at once, as TerminateProcess(process, 9) does; its exit status reads
// 9 afterwards. Returns false, with the last error set, when there is no such child.
bool terminate_process(GPid process);

// The exit status of a child as the program sees it, from the status that a GLib child watch
// reports: the child's exit code (0 to 255; an exit code of -1 reads as 255), or the number of
// the signal that killed it.
int exit_status(int waitStatus);

// A new GLib channel on the pipe descriptor `fd`, owning nothing yet (see
// g_io_channel_set_close_on_unref).
GIOChannel* io_channel_new_fd(int fd);

// Hands `target` (a file or an address) to the desktop, as ShellExecuteA(nullptr, "open",
// target, nullptr, nullptr, SW_SHOWNORMAL) hands what is no program: always to the desktop's
// opener, also an executable file, which is never started itself. The end of the opener is left
// to the caller: when `target` went to the opener, `opener` receives its process, which the
// caller watches with a GLib child watch (which reaps it) to learn whether the opener failed; 0
// when no opener was started. The opener runs as the user whose desktop it is
// (platform::desktop_account), never as root for another user, and then writes nowhere of
// root's (its output and errors go to /dev/null): where that user's account cannot be looked
// up, nothing is started and the result is SE_ERR_ACCESSDENIED, with ERROR_NO_SUCH_USER.
HINSTANCE shell_open_watched(LPCSTR target, GPid& opener);

// Fills `pollFd` for polling `channel` for `condition` with g_poll.
void io_channel_make_pollfd(GIOChannel* channel, GIOCondition condition, GPollFD* pollFd);

// Makes writing to a pipe whose reader has gone fail with an error instead of ending the
// program. Safe to call more than once.
void ignore_broken_pipe();

// While it lives, the system's requests that the program end (here the signals SIGTERM and
// SIGHUP, as a shutdown or a closed terminal sends them; on Windows the end of the session)
// no longer end it at once: each calls `handler` with `data` and the request's number on the
// default main context, so that the program can end as its operator's quit would. The handler
// must not throw.
class EndRequestWatch {
public:
  using Handler = void (*)(int request, void* data);
  EndRequestWatch(Handler handler, void* data);
  // The requests end the program at once again.
  ~EndRequestWatch();
  EndRequestWatch(const EndRequestWatch&) = delete;
  EndRequestWatch& operator=(const EndRequestWatch&) = delete;

private:
  struct Request {
    EndRequestWatch* watch;
    int number;
    guint source;
  };
  static gboolean on_request(gpointer request);

  Handler handler;
  void* data;
  Request requests[2];
};

// From now on the system's requests that the program end (SIGTERM, SIGHUP) are ignored, for a
// program that is in its last steps and ends anyway. A watch that lives still goes, and the
// requests stay ignored when it has gone, also one that came while it went.
void ignore_end_requests();

// The bytes that the running program has allocated and not yet freed (the benchmarks watch it
// for memory that keeps growing).
std::size_t heap_in_use();

} // namespace platform
