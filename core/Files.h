// Whole-file reading and writing.
#pragma once

#include "ProgramFiles.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Reads the whole file `name` (UTF-8) into `text`, every byte included. Returns false and leaves
// `text` unchanged when the file cannot be read, and when `name` is not a regular file (a named
// pipe, a device, a folder, also behind a symbolic link): such a file is refused at once, never
// waited on nor read without end.
bool read_file(const std::string& name, std::string& text);

// Replaces the file `name` with the `length` bytes at `data` in one step (a temporary file beside
// it, then a rename), so that a failed write leaves the previous file whole. The program runs as
// root: the file's folder is found by a guarded walk (GuardedFile::guarded, trusting the
// program's own user and the operator), and a path that another user may change is refused. A
// symbolic link at the name is replaced by the file, never followed. A file of the program's own
// (ProgramFiles) is refused, by whatever name or way it is named, unless it is of the kind
// `replacing`. Returns false, with a debug-log line and `why` receiving the reason (a sentence
// for the operator, in their language), when it cannot.
bool write_file(const std::string& name, const void* data, std::size_t length, std::string& why,
                std::optional<ProgramFile> replacing = std::nullopt);
// The same, for a caller that tells nobody why.
bool write_file(const std::string& name, const void* data, std::size_t length);

// Saves `bytes` as the file `name` for the operator, as write_file does, in one call: where the
// file lies in the operator's home folder (as the folder really is) and the program runs
// elevated, the new file is the operator's, given through its own descriptor before it takes
// its name (platform::Ownership::Operator); anywhere else it is the program's.
bool save_for_operator(const std::string& name, const std::string& bytes, std::string& why,
                       std::optional<ProgramFile> replacing = std::nullopt);

// Makes a new folder, which only the program's own user may enter, in the system's folder for
// temporary files (TMPDIR, else /tmp); `pattern` is its name with "XXXXXX" at the end, which
// becomes unique. The program runs as root: the temporary folder must lie where no other user
// may change the way to it (a guarded walk trusting the program's own user and the operator).
// Returns the new folder's path (UTF-8), or "" with `why` receiving the reason.
std::string make_temporary_folder(const std::string& pattern, std::string& why);

// Told the reason (a sentence for the operator) when the desktop's opener, once started, ends
// with a failure.
using OpenFailed = std::function<void(const std::string& why)>;

// Hands a file or a web address (UTF-8) to the desktop, as a double click would: to the
// desktop's opener, which runs as the user whose desktop it is, never as root for another user
// (see platform::shell_open_watched); an executable file too, which the program never starts
// itself. Returns false, with a debug-log line and `why` receiving the reason for
// the operator, when it cannot be handed over (the file is missing, no opener is there, the
// user's account cannot be looked up). When the opener, once started, ends with a failure (it
// found no program that opens the target, say), `failed` is called on the main loop.
bool system_open(const std::string& target, std::string& why, OpenFailed failed = nullptr);
