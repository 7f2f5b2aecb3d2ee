// Inside the platform layer only, on Linux: what a fatal signal (Ctrl-C, a closed terminal, kill)
// undoes before it ends the process, so that it leaves neither a half-written hidden file in the
// user's folder nor a shell without echo.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <iterator>

namespace platform::detail {

constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Sets the program's handler for the fatal signals it leaves at their default, and puts the
// previous ones back.
struct SignalGuard {
  struct sigaction previous[std::size(kFatalSignals)];
  bool installed[std::size(kFatalSignals)];
};
void installSignalGuard(SignalGuard& guard);
void removeSignalGuard(const SignalGuard& guard);

// The terminal settings in force before the pause's raw mode, which the handler puts back.
void saveTerminal(const termios& settings);
void forgetTerminal();

// A temporary output file, named within the folder that its descriptor holds, which the handler
// removes while it is armed. texbatch writes on several threads at once, so each write in
// progress takes a slot of its own.
constexpr std::size_t kTemporaryNameSize = 64;
struct Temporary {
  char name[kTemporaryNameSize];
  volatile sig_atomic_t folder = -1;
  std::atomic<int> state{0};  // kFree, kTaken, kArmed
};
constexpr int kFree = 0, kTaken = 1, kArmed = 2;

// A folder of a thread's temporary output files inside an output folder (files_linux.cpp),
// named within the folder that parent holds, which the handler and a stop's end remove, after
// the armed files, while it is armed.
struct TemporaryFolder {
  char name[kTemporaryNameSize];
  volatile sig_atomic_t parent = -1;
  std::atomic<int> state{0};  // kFree, kTaken, kArmed
};

// A free slot, taken; nullptr when every slot is in use (the files then go beside their targets).
TemporaryFolder* takeTemporaryFolder();

// A signal that asks for a stop (platform/stop.h), noted from a handler; whether one came, which
// every write checks.
void noteStop(int signo);
bool stopAsked();

// Once the program catches the stop itself (catchStop, watch.h), a write under way, and one its
// work has still to make, finishes: the program ends once it is done.
void noteStopCaught();
bool stopCaught();

// Whether a write gives up for a stop: one was asked for, and the program does not catch it.
inline bool stopHeeded() {
  return stopAsked() && !stopCaught();
}

// A free slot, taken; nullptr when every slot is in use (the write then goes on, but a fatal
// signal may leave its file behind).
Temporary* takeTemporary();

}  // namespace platform::detail
