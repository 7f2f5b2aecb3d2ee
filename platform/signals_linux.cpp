// The handler of the fatal signals on Linux and the records it reaches without allocating.
#include "platform/signals_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>

namespace platform::detail {
namespace {

struct termios savedTerminal {};
volatile sig_atomic_t terminalSaved = 0;

constexpr std::size_t kTemporarySlots = 64;
Temporary temporaries[kTemporarySlots];

// Ends the process by the signal that came, as it would have ended without the handler, once the
// armed temporary files are gone and the terminal has its settings back.
void undoAndDie(int signo) {
  for (Temporary& temporary : temporaries) {
    if (temporary.state.load() == kArmed) ::unlinkat(temporary.folder, temporary.name, 0);
  }
  if (terminalSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  ::signal(signo, SIG_DFL);
  ::raise(signo);
}

}  // namespace

void installSignalGuard(SignalGuard& guard) {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    guard.installed[i] = false;
    struct sigaction current {};
    if (::sigaction(kFatalSignals[i], nullptr, &current) != 0) continue;
    // A signal the program ignores or handles itself stays as it is.
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = undoAndDie;
    sigemptyset(&handler.sa_mask);
    for (const int other : kFatalSignals) sigaddset(&handler.sa_mask, other);
    guard.installed[i] = ::sigaction(kFatalSignals[i], &handler, &guard.previous[i]) == 0;
  }
}

void removeSignalGuard(const SignalGuard& guard) {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (guard.installed[i]) ::sigaction(kFatalSignals[i], &guard.previous[i], nullptr);
  }
}

FatalSignalsBlocked::FatalSignalsBlocked() {
  sigset_t fatal;
  sigemptyset(&fatal);
  for (const int signo : kFatalSignals) sigaddset(&fatal, signo);
  ::sigprocmask(SIG_BLOCK, &fatal, &previous);
}

FatalSignalsBlocked::~FatalSignalsBlocked() {
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void saveTerminal(const termios& settings) {
  savedTerminal = settings;
  terminalSaved = 1;
}

void forgetTerminal() {
  terminalSaved = 0;
}

Temporary* takeTemporary() {
  for (Temporary& candidate : temporaries) {
    int expected = kFree;
    if (candidate.state.compare_exchange_strong(expected, kTaken)) return &candidate;
  }
  return nullptr;
}

}  // namespace platform::detail
