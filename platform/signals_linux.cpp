// The handler of the fatal signals on Linux and the records it reaches without allocating.
#include "platform/signals_linux.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

#include "platform/files.h"
#include "platform/stop.h"

namespace platform::detail {
namespace {

struct termios savedTerminal {};
volatile sig_atomic_t terminalSaved = 0;

constexpr std::size_t kTemporarySlots = kConcurrentWrites;
Temporary temporaries[kTemporarySlots];
TemporaryFolder temporaryFolders[kTemporarySlots];

// Empty once its armed files are gone; one that still holds a file is left.
void removeTemporaryFolders() {
  for (TemporaryFolder& folder : temporaryFolders) {
    if (folder.state.load() == kArmed) ::unlinkat(folder.parent, folder.name, AT_REMOVEDIR);
  }
}

// Ends the process by the signal that came, as it would have ended without the handler, once the
// armed temporary files are gone and the terminal has its settings back.
void undoAndDie(int signo) {
  for (Temporary& temporary : temporaries) {
    if (temporary.state.load() == kArmed) ::unlinkat(temporary.folder, temporary.name, 0);
  }
  removeTemporaryFolders();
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

void saveTerminal(const termios& settings) {
  savedTerminal = settings;
  terminalSaved = 1;
}

void forgetTerminal() {
  terminalSaved = 0;
}

namespace {

// The signal that asked for a stop, 0 for none. The handler may store it: it is lock-free.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void askForStop(int signo) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signo);
}

}  // namespace

void noteStop(int signo) {
  askForStop(signo);
}

bool stopAsked() {
  return stopSignal != 0;
}

namespace {
std::atomic<bool> caught{false};
}  // namespace

void noteStopCaught() {
  caught = true;
}

bool stopCaught() {
  return caught.load();
}

Temporary* takeTemporary() {
  for (Temporary& candidate : temporaries) {
    int expected = kFree;
    if (candidate.state.compare_exchange_strong(expected, kTaken)) return &candidate;
  }
  return nullptr;
}

TemporaryFolder* takeTemporaryFolder() {
  for (TemporaryFolder& candidate : temporaryFolders) {
    int expected = kFree;
    if (candidate.state.compare_exchange_strong(expected, kTaken)) return &candidate;
  }
  return nullptr;
}

}  // namespace platform::detail

namespace platform {

void stopOnSignals() {
  for (const int signo : detail::kFatalSignals) {
    struct sigaction current {};
    if (::sigaction(signo, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = detail::askForStop;
    // A second signal ends the process at once, as one that is not heeded should.
    handler.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&handler.sa_mask);
    ::sigaction(signo, &handler, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
}

void holdStopSignals() {
  sigset_t fatal;
  sigemptyset(&fatal);
  for (const int signo : detail::kFatalSignals) sigaddset(&fatal, signo);
  ::pthread_sigmask(SIG_BLOCK, &fatal, nullptr);
}

bool stopRequested() {
  return detail::stopAsked();
}

void requestStopForClosedOutput() {
  detail::askForStop(SIGPIPE);
}

void endByStop() {
  // The threads that wrote have ended; the folders of temporary files this one kept go too.
  detail::removeTemporaryFolders();
  const int asked = detail::stopSignal.load();
  const int signo = asked != 0 ? asked : SIGTERM;
  ::signal(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
  std::_Exit(128 + signo);
}

}  // namespace platform
