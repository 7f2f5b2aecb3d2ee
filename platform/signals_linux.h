// Inside the platform layer only, on Linux: what a fatal signal (Ctrl-C, a closed terminal, kill)
// undoes before it ends the process, so that it leaves neither a half-written hidden file in the
// user's folder nor a shell without echo.
#pragma once

#include <signal.h>
#include <sys/types.h>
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

// A temporary output file or a folder of them (writes_linux.cpp), named within the folder that
// its descriptor holds, which the handler removes (the folders after the files) while it is
// armed. texbatch writes on several threads at once, so each write in progress takes a slot of
// its own.
constexpr std::size_t kTemporaryNameSize = 64;
constexpr int kFree = 0, kTaken = 1, kCreating = 2, kArmed = 3;
struct Temporary {
  char name[kTemporaryNameSize];
  volatile sig_atomic_t folder = -1;
  std::atomic<int> state{kFree};
  std::atomic<pid_t> creator{0};  // the thread making it, while kCreating
};

// A free slot, taken; nullptr when every slot is in use (a file then goes on being written, but
// a fatal signal may leave it behind; files go beside their targets rather than in a folder).
Temporary* takeTemporary();
Temporary* takeTemporaryFolder();

// Around the making of a slot's file or folder, with its name and folder set: startCreating is
// false when the process is being ended by a signal, and nothing may be made then; doneCreating
// arms the slot when the file or folder was made, and gives it back to its taker when not. The
// handler waits for a slot another thread is making, so that it never misses a file made just
// after its look.
bool startCreating(Temporary& slot);
void doneCreating(Temporary& slot, bool made);

// The slot free again; its file or folder gone or put in place.
inline void freeTemporary(Temporary& slot) {
  slot.state = kFree;
}

// Whether a stop was asked for (platform/stop.h), which every write checks.
bool stopAsked();

// The handler of a stop's signals: the first asks for a stop and writes a byte to wake (a
// descriptor, or -1); every later one removes the temporary files and folders and ends the
// process by that signal at once. A signal the process ignores (a shell's background job
// ignores SIGINT) stays ignored unless evenIgnored.
void installStopHandler(int wake, bool evenIgnored);

// Once the program catches the stop itself (catchStop, watch.h), a write under way, and one its
// work has still to make, finishes: the program ends once it is done.
void noteStopCaught();
bool stopCaught();

// Whether a write gives up for a stop: one was asked for, and the program does not catch it.
inline bool stopHeeded() {
  return stopAsked() && !stopCaught();
}

}  // namespace platform::detail
