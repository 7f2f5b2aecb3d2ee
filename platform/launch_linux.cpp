// The Linux side of launch.h: sh -c 'COMMAND "$@"' sh PATH..., started by posix_spawn with the
// signals the program ignores or blocks given back to their defaults.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/launch.h"

extern char** environ;

namespace platform {
namespace {

// Ends the file actions and attributes however the spawn went.
struct Spawning {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  Spawning() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
  }
  ~Spawning() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
  Spawning(const Spawning&) = delete;
  Spawning& operator=(const Spawning&) = delete;
};

// Starts argv; detached: in a session of its own, output on /dev/null. -1 with why in problem.
pid_t spawn(const std::vector<std::string>& argv, bool detached, std::string& problem) {
  Spawning s;
  ::posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (detached) {
    ::posix_spawn_file_actions_addopen(&s.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&s.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // texbatch ignores SIGPIPE and its threads block the stop's signals; the program starts with
  // neither.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signo : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ})
    sigaddset(&defaults, signo);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&s.attributes, &defaults);
  ::posix_spawnattr_setsigmask(&s.attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (detached) flags |= POSIX_SPAWN_SETSID;
  ::posix_spawnattr_setflags(&s.attributes, flags);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, args[0], &s.actions, &s.attributes, args.data(), environ);
  if (error != 0) {
    problem = "cannot start " + argv[0] + ": " + std::strerror(error);
    return -1;
  }
  return pid;
}

std::vector<std::string> shellLine(const std::string& command, std::span<const std::string> paths) {
  std::vector<std::string> argv = {"/bin/sh", "-c", command + " \"$@\"", "sh"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  return argv;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool startDetached(const std::vector<std::string>& argv, std::string& problem,
                   std::function<void(int)> ended) {
  const pid_t pid = spawn(argv, true, problem);
  if (pid < 0) return false;
  // Reaped on a thread of its own, however long it runs.
  std::thread([pid, ended = std::move(ended)] {
    const int status = waitFor(pid);
    if (ended) ended(status);
  }).detach();
  return true;
}

}  // namespace

int runCommand(const std::string& command, std::span<const std::string> paths,
               std::string& problem) {
  const pid_t pid = spawn(shellLine(command, paths), false, problem);
  if (pid < 0) return -1;
  const int status = waitFor(pid);
  if (status < 0) problem = "it was ended by a signal";
  return status;
}

bool startCommand(const std::string& command, std::span<const std::string> paths,
                  std::string& problem, std::function<void(int status)> ended) {
  return startDetached(shellLine(command, paths), problem, std::move(ended));
}

bool openWithSystem(const std::string& path, std::string& problem,
                    std::function<void(int status)> ended) {
  return startDetached({"xdg-open", path}, problem, std::move(ended));
}

}  // namespace platform
