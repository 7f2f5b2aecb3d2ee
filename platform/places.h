// Where a program keeps what it knows between runs, by the system's conventions: the user's
// state folder (what it should not lose: texbatch's history of replaced files) and cache folder
// (what it may make again: the work folders of texbatch edit). Paths are UTF-8.
#pragma once

#include <string>

namespace platform {

enum class Place { state, cache };

// The folder for the program's own place of that kind, below the user's: on Linux
// $XDG_STATE_HOME/program (else ~/.local/state/program) and $XDG_CACHE_HOME/program (else
// ~/.cache/program); on Windows %LOCALAPPDATA%\program and %LOCALAPPDATA%\program\cache. It need
// not exist yet. Empty, with why in problem, when the system names no such place (no HOME, no
// LOCALAPPDATA).
std::string userFolder(Place place, const std::string& program, std::string& problem);

// An environment variable's value in UTF-8 (on Windows read in its wide form, so that a path in
// it keeps every character); empty when it is not set.
std::string variableOf(const char* name);

}  // namespace platform
