// tonlet: plays the sound file named by its one argument, through whichever player of a Linux
// desktop is there and works: pw-play (PipeWire), then paplay (PulseAudio), then aplay (ALSA).
//
// It ends when the sound has played (exit code 0), or quietly with a code other than 0 when
// it cannot play it, which says why: 1 when the file is not there, 2 for a wrong command line,
// 3 when none of the players is installed, 4 when those installed did not play it (no sound
// device, no sound server). It writes nothing. Whoever starts it may kill it at any time; the
// player it runs is then killed with it, so that a sound cut short stops at once.
//
// This program stands in for the desktop's outside sound player, so unlike the rest of the
// system above the platform layer it knows it runs on Linux.
#include <glib.h>

#include <csignal>
#include <initializer_list>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Runs in the player's process before it starts: the player dies with this program.
void die_with_parent(gpointer parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // This program may have ended before the line above took effect.
  if (getppid() != static_cast<pid_t>(GPOINTER_TO_INT(parent)))
    _exit(1);
}

// How one player did.
enum class Play { Missing, Failed, Played };

Play play_with(const char* player, const char* file) {
  gchar* path = g_find_program_in_path(player);
  if (path == nullptr)
    return Play::Missing;
  gchar* argv[] = {path, const_cast<gchar*>(file), nullptr};
  gint waitStatus = 0;
  const gboolean ran = g_spawn_sync(
      nullptr, argv, nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      die_with_parent, GINT_TO_POINTER(getpid()), nullptr, nullptr, &waitStatus, nullptr);
  g_free(path);
  return ran && g_spawn_check_wait_status(waitStatus, nullptr) ? Play::Played : Play::Failed;
}

// How the program ends; the numbers are its exit codes.
enum class End : int { Played = 0, NoFile = 1, WrongCall = 2, NoPlayer = 3, NotPlayed = 4 };

int exit_code(End end) { return static_cast<int>(end); }

} // namespace

int main(int argc, char** argv) {
  if (argc != 2)
    return exit_code(End::WrongCall);
  if (!g_file_test(argv[1], G_FILE_TEST_IS_REGULAR))
    return exit_code(End::NoFile);
  // A player that is installed but has no sound server or device fails: the next one may work.
  bool installed = false;
  for (const char* player : {"pw-play", "paplay", "aplay"}) {
    const Play play = play_with(player, argv[1]);
    if (play == Play::Played)
      return exit_code(End::Played);
    installed = installed || play == Play::Failed;
  }
  return exit_code(installed ? End::NotPlayed : End::NoPlayer);
}
