// Inside the platform layer only, on Windows: whether the program catches the stop itself
// (catchStop in watch.h). The control handler that removes temporary files then leaves the
// process running, so that the write under way finishes and the program ends in its own time.
#pragma once

namespace platform::detail {

bool stopIsCaught();  // watch_windows.cpp

// From the control handler: stopRequested is true from now on.
void noteStop();  // stop_windows.cpp

}  // namespace platform::detail
