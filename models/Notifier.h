// Plays the sound for a failed or a finished wipe, once or repeated at a fixed period, as the
// user settings choose.
//
// It plays nothing itself: it starts the sound player "tonlet" of the program directory with
// the full path of the sound file as its one argument. A new play ends a player still running;
// so does destroying the notifier. A sound that is not played is told to whoever asked to hear
// of it, with the reason that the player's end gives.
#pragma once

#include "Process.h"
#include "Settings.h"

#include <glib.h>

#include <functional>
#include <string>
#include <utility>

class Notifier {
public:
  // Why a sound was not played.
  enum class Failure {
    PlayerMissing, // the program's sound player could not be started
    NoSoundFile,   // the sound file is not there
    NoPlayer,      // the computer has none of the players that the sound player plays through
    NotPlayed,     // the players that it has did not play it (no sound device, no sound server)
  };
  // Told, from the main loop, of a sound that was not played: why, and the sound file's path.
  using FailureCallback = std::function<void(Failure why, const std::string& sound)>;

  // What is notified; the numbers are the design's.
  enum class Kind : int {
    None = 0,  // ends a repetition
    Error = 1, // a wipe failed
    Done = 2,  // a wipe finished
  };

  // Reads the sound choices from `settings` (not owned) at each notification. The program
  // directory is the program configuration's "Program Path"; throws config::Value::Exception
  // when it is missing or not a String.
  explicit Notifier(Settings* settings);
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;
  // Ends the repetition and a player still running.
  ~Notifier();

  // Ends a repetition, then plays the sound of `kind` when that kind is on and names a file
  // (a name inside the program directory): once now, and again every period seconds when its
  // period is above 0, until the next notify or stop. A player that cannot be started leaves
  // one debug-log line per attempt.
  void notify(Kind kind);
  // Ends the repetition; a player still running plays on.
  void stop();
  // Whom to tell of each sound that is not played, from now on (none: only the debug log hears
  // of it). A player that a new play or the notifier's end cuts short is no failure.
  void on_failure(FailureCallback callback) { failureCallback = std::move(callback); }
  // The sound player's path.
  const std::string& player_path() const { return playerPath; }

private:
  // Hears how the player ended.
  class PlayerWatch : public Process::Callback {
  public:
    explicit PlayerWatch(Notifier& notifier) : notifier(notifier) {}
    void on_exit(int status) override;

  private:
    Notifier& notifier;
  };

  void play();
  void tell(Failure why);
  static gboolean on_repeat(gpointer self);

  Settings* settings;
  std::string directory;
  std::string playerPath;
  std::string soundPath;
  FailureCallback failureCallback;
  PlayerWatch playerWatch{*this};
  Process process;
  // The repeat timer's source id; 0 when there is none.
  guint timer = 0;
};
