// The stop on Windows: the console's control events are the control handler's in
// files_windows.cpp, which marks every temporary file for deletion and ends the process; what is
// left here is the stop the program asks for itself when its report cannot be written, and the
// one that the watch's own control handler notes (watch_windows.cpp).
#include <atomic>
#include <cstdlib>

#include "platform/stop.h"
#include "platform/stop_windows.h"

namespace platform {
namespace {

std::atomic<bool> asked{false};

}  // namespace

void stopOnSignals() {}

void holdStopSignals() {}

bool stopRequested() {
  return asked.load();
}

void requestStopForClosedOutput() {
  asked = true;
}

namespace detail {

void noteStop() {
  asked = true;
}

}  // namespace detail

void endByStop() {
  std::_Exit(1);
}

}  // namespace platform
