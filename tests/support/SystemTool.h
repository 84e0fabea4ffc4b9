// The outside programs that tests use to make real file systems (mkfs.fat, mkntfs) or to act as
// another user (setpriv): found in the system folders or along PATH, and run to the end.
#pragma once

#include <string>
#include <vector>

// The tool's full path, looked for in the system folders and along PATH; empty when missing.
std::string find_tool(const char* name);

// Runs `argv` (its first element a full path) and waits for its end. Returns true when it ran
// and exited with 0; `output` gets what it wrote to standard output and standard error, with
// the reason when it could not be started.
bool run_tool(const std::vector<std::string>& argv, std::string& output);

// Runs the shell command `command` (/bin/sh -c) as the user and group `id`, in no other group,
// as an ordinary local user would (setpriv), and waits for its end. Returns true when it ran and
// exited with 0; `output` as run_tool gives it. Needs root, and setpriv (can_act_as_another_user).
bool run_as_user(unsigned int id, const std::string& command, std::string& output);

// Whether run_as_user can work here: the program runs as root and setpriv is there. When it
// cannot, `why` receives the reason, for a test to skip with.
bool can_act_as_another_user(std::string& why);
