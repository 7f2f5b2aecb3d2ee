// Other programs that texbatch starts: a command of the user's run to its end after each import
// (--exec), an editor started to go on by itself, and the system's own program for a file's type
// (texbatch edit). Commands are command lines as the user types them for the system's shell (sh
// on Linux, cmd on Windows), to which the paths are added, each quoted as that shell takes it.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace platform {

// Runs the command with the paths and waits for it to end; its standard output and error are
// the program's, its input empty. The exit status, or -1 with why in problem when it could not
// be started or ended by a signal.
int runCommand(const std::string& command, std::span<const std::string> paths,
               std::string& problem);

// Starts the command with the paths and returns at once. It runs on its own: outside the
// console's Ctrl-C (a session of its own on Linux), input and output on the null device.
// ended, when given, is told its exit status (-1: a signal ended it) on a thread of its own.
// false, with why in problem, when it could not be started.
bool startCommand(const std::string& command, std::span<const std::string> paths,
                  std::string& problem, std::function<void(int status)> ended = {});

// Opens the file in the program the system gives its type (xdg-open on Linux, ShellExecuteExW
// on Windows), as startCommand starts a program. false, with why in problem, when no program is
// started for it; ended, when given, is told how xdg-open ended.
bool openWithSystem(const std::string& path, std::string& problem,
                    std::function<void(int status)> ended = {});

}  // namespace platform
