// The handler of the fatal signals on Linux and the records it reaches without allocating.
#include "platform/signals_linux.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
Temporary temporaryFolders[kTemporarySlots];

// Set by the handler that ends the process: from then on no temporary file or folder is made.
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<pid_t>::is_always_lock_free);

pid_t threadId() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

// A slot that another thread is making waits until it is made (or not): its file may appear
// just after the handler looked. A thread that does not go on (stopped in a debugger, or stuck
// on a network share) is waited for a second at most.
void waitForMaking(const Temporary& slot, pid_t self) {
  if (slot.creator.load() == self) return;  // the handler interrupted that very thread
  const timespec pause{0, 1000000};
  for (int waited = 0; waited < 1000 && slot.state.load() == kCreating; ++waited) {
    ::nanosleep(&pause, nullptr);
  }
}

// The armed temporary files, then their folders (empty once the files are gone; one that still
// holds something is left), and the ones being made, whose names are this process's alone.
void removeTemporaries() {
  ending = true;
  const pid_t self = threadId();
  for (Temporary& temporary : temporaries) {
    waitForMaking(temporary, self);
    const int state = temporary.state.load();
    if (state == kArmed || state == kCreating) ::unlinkat(temporary.folder, temporary.name, 0);
  }
  for (Temporary& folder : temporaryFolders) {
    waitForMaking(folder, self);
    const int state = folder.state.load();
    if (state == kArmed || state == kCreating) {
      ::unlinkat(folder.folder, folder.name, AT_REMOVEDIR);
    }
  }
}

// Ends the process by the signal that came, as it would have ended without the handler, once the
// temporary files are gone and the terminal has its settings back.
void undoAndDie(int signo) {
  removeTemporaries();
  if (terminalSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  ::signal(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
  ::_exit(128 + signo);
}

// The signal that asked for a stop, 0 for none. The handler may store it: it is lock-free.
std::atomic<int> stopSignal{0};
std::atomic<int> wakeFd{-1};

void askForStop(int signo) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signo);
}

// The first signal asks for a stop, which the program heeds in its own time; a second one is not
// waited on, but leaves no temporary file either.
void onStopSignal(int signo) {
  const int saved = errno;
  int none = 0;
  if (!stopSignal.compare_exchange_strong(none, signo)) undoAndDie(signo);
  if (const int fd = wakeFd.load(); fd >= 0) {
    const char byte = 0;
    // The pipe is non-blocking: once it holds a byte, more add nothing.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = saved;
}

Temporary* takeFrom(Temporary (&slots)[kTemporarySlots]) {
  for (Temporary& candidate : slots) {
    int expected = kFree;
    if (candidate.state.compare_exchange_strong(expected, kTaken)) return &candidate;
  }
  return nullptr;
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

Temporary* takeTemporary() {
  return takeFrom(temporaries);
}

Temporary* takeTemporaryFolder() {
  return takeFrom(temporaryFolders);
}

bool startCreating(Temporary& slot) {
  slot.creator = threadId();
  slot.state = kCreating;
  // Seen after the state is stored: a handler that set it before looked at no slot yet, or
  // waits for this one.
  if (!ending.load()) return true;
  slot.state = kTaken;
  return false;
}

void doneCreating(Temporary& slot, bool made) {
  slot.state = made ? kArmed : kTaken;
  slot.creator = 0;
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

void installStopHandler(int wake, bool evenIgnored) {
  wakeFd = wake;
  for (const int signo : kFatalSignals) {
    struct sigaction current {};
    if (::sigaction(signo, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN && !evenIgnored) continue;
    struct sigaction handler {};
    handler.sa_handler = onStopSignal;
    // Kept for every signal that comes (no SA_RESETHAND): a second one must still clean up.
    sigemptyset(&handler.sa_mask);
    for (const int other : kFatalSignals) sigaddset(&handler.sa_mask, other);
    ::sigaction(signo, &handler, nullptr);
  }
}

}  // namespace platform::detail

namespace platform {

void stopOnSignals() {
  detail::installStopHandler(-1, false);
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
  const int asked = detail::stopSignal.load();
  const int signo = asked != 0 ? asked : SIGTERM;
  detail::removeTemporaries();
  ::signal(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signo);
  std::_Exit(128 + signo);
}

}  // namespace platform
