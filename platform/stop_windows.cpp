// The stop on Windows: the console's control events are the control handler's in
// files_windows.cpp, which marks every temporary file for deletion and ends the process; what is
// left here is the stop the program asks for itself when its report cannot be written.
#include <atomic>
#include <cstdlib>

#include "platform/stop.h"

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

void endByStop() {
  std::_Exit(1);
}

}  // namespace platform
