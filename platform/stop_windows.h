// Inside the platform layer only, on Windows: whether the program catches the stop itself
// (catchStop in watch.h). The control handler that removes temporary files then leaves the
// process running, so that the write under way finishes and the program ends in its own time.
#pragma once

namespace platform::detail {

bool stopIsCaught();

}  // namespace platform::detail
