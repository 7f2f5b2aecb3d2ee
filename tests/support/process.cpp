#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>

namespace testsupport {
namespace {

constexpr std::size_t kIoChunk = 64 * 1024;
// How often a quiet child is checked for having exited while its output pipes stay open.
constexpr int kExitCheckMs = 50;
constexpr auto kTerminalTimeout = std::chrono::seconds(10);
// How long a silent program on the terminal may wait before the keys are typed anyway.
constexpr auto kTerminalSettle = std::chrono::milliseconds(200);

// Everything the child needs, prepared before fork: after fork only async-signal-safe calls
// are allowed, as the test process may run other threads.
struct ChildPlan {
  std::string path;
  std::vector<std::string> argStorage;
  std::vector<char*> argv;
  std::string workDir;
};

void makePlan(const std::string& exe, const std::vector<std::string>& args,
              const std::string& workDir, ChildPlan& plan) {
  plan.path = exe;
  // The child changes directory before exec, which would move a relative exe with it.
  if (!exe.empty() && exe[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) plan.path = std::string(cwd) + "/" + exe;
  }
  plan.argStorage.clear();
  plan.argStorage.push_back(exe);
  plan.argStorage.insert(plan.argStorage.end(), args.begin(), args.end());
  plan.argv.clear();
  for (auto& arg : plan.argStorage) plan.argv.push_back(arg.data());
  plan.argv.push_back(nullptr);
  plan.workDir = workDir;
}

// Runs in the forked child; reports a failure to start through errorFd, which exec closes.
[[noreturn]] void startChild(const ChildPlan& plan, int errorFd, pid_t parent) {
  // A program under test ends with the test program, however that ends (an abort, a crash): a
  // watch or an edit would otherwise run on for ever.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // As a shell starts a program in the foreground: a test runner started in the background has
  // these ignored, and the programs under test must meet them as a user's shell gives them.
  for (const int signo : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(signo, SIG_DFL);
  if (plan.workDir.empty() || ::chdir(plan.workDir.c_str()) == 0) {
    ::execv(plan.path.c_str(), plan.argv.data());
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(errorFd, &error, sizeof error);
  ::_exit(127);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// true when exec succeeded: the error pipe then closes without a byte.
bool childStarted(int& errorReadFd) {
  int error = 0;
  ssize_t got;
  do {
    got = ::read(errorReadFd, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  closeFd(errorReadFd);
  return got == 0;
}

bool waitForExit(pid_t pid, int& status) {
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, 0);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return false;
  }
}

// true when the child exited by the deadline, or can no longer be waited for.
bool waitUntil(pid_t pid, int& status, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const timespec pauseTime{0, 10 * 1000 * 1000};
    ::nanosleep(&pauseTime, nullptr);
  }
}

bool finish(int status, ProcessResult& result) {
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
    return true;
  }
  result.exitCode = -1;
  return false;
}

// Appends what fd has to offer; closes it at its end or on an error.
void drainInto(int& fd, std::string& sink) {
  char buffer[kIoChunk];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) {
    sink.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    closeFd(fd);
  }
}

// Takes what fd holds now and closes it; fd does not block.
void drainAndClose(int& fd, std::string& sink) {
  char buffer[kIoChunk];
  while (fd >= 0) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      sink.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      closeFd(fd);
    }
  }
}

bool makePipe(int fds[2]) {
  return ::pipe2(fds, O_CLOEXEC) == 0;
}

}  // namespace

bool runProcess(const std::string& exe, const std::vector<std::string>& args,
                std::string_view input, ProcessResult& result, const std::string& workDir,
                std::chrono::milliseconds timeout) {
  result = ProcessResult{};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  ChildPlan plan;
  makePlan(exe, args, workDir, plan);

  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int startPipe[2] = {-1, -1};
  if (!makePipe(inPipe) || !makePipe(outPipe) || !makePipe(errPipe) || !makePipe(startPipe)) {
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1],
                   startPipe[0], startPipe[1]}) {
      if (fd >= 0) ::close(fd);
    }
    return false;
  }

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(inPipe[0], STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    startChild(plan, startPipe[1], parent);
  }
  for (int fd : {inPipe[0], outPipe[1], errPipe[1], startPipe[1]}) ::close(fd);
  int inFd = inPipe[1];
  int outFd = outPipe[0];
  int errFd = errPipe[0];
  int startFd = startPipe[0];
  if (pid < 0) {
    for (int* fd : {&inFd, &outFd, &errFd, &startFd}) closeFd(*fd);
    return false;
  }
  const bool started = childStarted(startFd);

  // A child that stops reading early makes the input write fail with EPIPE; the SIGPIPE that
  // comes with it must not end the test process.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t previousMask;
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
  bool brokenPipe = false;

  for (int fd : {inFd, outFd, errFd}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t inputDone = 0;
  if (!started || input.empty()) closeFd(inFd);
  // A program may leave processes behind that hold its output open (wine starts its services
  // so). Once the program has exited, everything it wrote is in the pipes: the wait ends there.
  int status = 0;
  bool exited = false;
  while (inFd >= 0 || outFd >= 0 || errFd >= 0) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    pollfd fds[3];
    nfds_t count = 0;
    for (int fd : {inFd, outFd, errFd}) {
      if (fd >= 0) fds[count++] = pollfd{fd, static_cast<short>(fd == inFd ? POLLOUT : POLLIN), 0};
    }
    const int ready = ::poll(fds, count, kExitCheckMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      if (started && ::waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      continue;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const std::size_t chunk = std::min(input.size() - inputDone, kIoChunk);
        const ssize_t written = ::write(inFd, input.data() + inputDone, chunk);
        if (written > 0) {
          inputDone += static_cast<std::size_t>(written);
          if (inputDone == input.size()) closeFd(inFd);
        } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
          brokenPipe = brokenPipe || errno == EPIPE;
          closeFd(inFd);
        }
      } else if (fds[i].fd == outFd) {
        drainInto(outFd, result.out);
      } else {
        drainInto(errFd, result.err);
      }
    }
  }
  drainAndClose(outFd, result.out);
  drainAndClose(errFd, result.err);
  closeFd(inFd);
  if (brokenPipe) {
    const timespec now{0, 0};
    ::sigtimedwait(&pipeSignal, nullptr, &now);
  }
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

  if (!exited && !waitUntil(pid, status, deadline)) {
    // Past its deadline: a tool stuck waiting for a key fails its test instead of hanging it.
    ::kill(pid, SIGKILL);
    waitForExit(pid, status);
    result.exitCode = -1;
    result.timedOut = true;
    return false;
  }
  if (!started) {
    result.exitCode = -1;
    return false;
  }
  return finish(status, result);
}

bool runInTerminal(const std::string& exe, const std::vector<std::string>& args,
                   std::string_view keys, ProcessResult& result, const std::string& workDir) {
  result = ProcessResult{};
  ChildPlan plan;
  makePlan(exe, args, workDir, plan);

  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return false;
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  // Set before the child starts, so out holds exactly the program's bytes and no typed keys.
  termios settings{};
  if (::tcgetattr(slave, &settings) != 0) {
    closeFd(master);
    closeFd(slave);
    return false;
  }
  settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  int startPipe[2] = {-1, -1};
  if (::tcsetattr(slave, TCSANOW, &settings) != 0 || !makePipe(startPipe)) {
    closeFd(master);
    closeFd(slave);
    return false;
  }

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A session of its own makes the pseudo-terminal the child's controlling terminal.
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    startChild(plan, startPipe[1], parent);
  }
  // The master reports the end (EIO) only once no one holds the slave side any more.
  closeFd(slave);
  ::close(startPipe[1]);
  int startFd = startPipe[0];
  if (pid < 0) {
    closeFd(master);
    closeFd(startFd);
    return false;
  }
  const bool started = childStarted(startFd);

  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  using Clock = std::chrono::steady_clock;
  const auto startTime = Clock::now();
  const auto deadline = startTime + kTerminalTimeout;
  const auto settleTime = startTime + kTerminalSettle;
  bool typing = false;
  std::size_t keysDone = 0;
  bool timedOut = false;
  while (started) {
    const auto now = Clock::now();
    if (now >= deadline) {
      timedOut = true;
      break;
    }
    if (now >= settleTime) typing = true;
    const bool keysLeft = typing && keysDone < keys.size();
    const auto wakeAt = typing ? deadline : settleTime;
    const auto waitMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count() + 1;
    pollfd fd{master, static_cast<short>(POLLIN | (keysLeft ? POLLOUT : 0)), 0};
    if (::poll(&fd, 1, static_cast<int>(waitMs)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fd.revents & (POLLIN | POLLHUP | POLLERR)) {
      const std::size_t before = result.out.size();
      drainInto(master, result.out);
      if (master < 0) break;
      if (result.out.size() > before) typing = true;
    }
    if (keysLeft && (fd.revents & POLLOUT)) {
      const ssize_t written = ::write(master, keys.data() + keysDone, keys.size() - keysDone);
      if (written > 0) {
        keysDone += static_cast<std::size_t>(written);
      } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
        keysDone = keys.size();
      }
    }
  }
  closeFd(master);

  // The terminal is closed, but the child may still be running; it gets until the deadline.
  int status = 0;
  bool exited = false;
  while (!timedOut) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      exited = true;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline) {
      timedOut = true;
      break;
    }
    const timespec pauseTime{0, 10 * 1000 * 1000};
    ::nanosleep(&pauseTime, nullptr);
  }
  if (!exited) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    waitForExit(pid, status);
    result.exitCode = -1;
    return false;
  }
  if (!started) {
    result.exitCode = -1;
    return false;
  }
  return finish(status, result);
}

pid_t startProcess(const std::string& exe, const std::vector<std::string>& args,
                   const std::string& workDir, const std::string& outputFile) {
  ChildPlan plan;
  makePlan(exe, args, workDir, plan);
  int startPipe[2] = {-1, -1};
  if (!makePipe(startPipe)) return -1;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int output =
        outputFile.empty() ? null : ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(null, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    if (null > STDERR_FILENO) ::close(null);
    if (output > STDERR_FILENO && output != null) ::close(output);
    startChild(plan, startPipe[1], parent);
  }
  ::close(startPipe[1]);
  int startFd = startPipe[0];
  if (pid < 0) {
    closeFd(startFd);
    return -1;
  }
  if (!childStarted(startFd)) {
    int status = 0;
    waitForExit(pid, status);
    return -1;
  }
  return pid;
}

bool waitProcess(pid_t pid, int& status, std::chrono::milliseconds timeout) {
  if (waitUntil(pid, status, std::chrono::steady_clock::now() + timeout)) return true;
  ::kill(pid, SIGKILL);
  waitForExit(pid, status);
  return false;
}

}  // namespace testsupport
