// Watching on Linux: one inotify instance with a watch on every folder (inotify has no subtree
// watch, so a recursive folder's subfolders are added one by one, and those made later as they
// appear). The stop is a self-pipe that the signal handler writes into, polled beside inotify.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/files_system.h"
#include "platform/signals_linux.h"
#include "platform/watch.h"

namespace platform {

struct WatchState {
  WatchState() = default;
  WatchState(const WatchState&) = delete;
  WatchState& operator=(const WatchState&) = delete;
  ~WatchState() {
    if (fd >= 0) ::close(fd);
  }

  int fd = -1;
  struct Folder {
    std::string path;
    bool recursive = false;
  };
  std::map<int, Folder> folders;  // by watch descriptor
  // The folders given to openWatch, each with the folder found at its path when it was watched.
  struct Root {
    WatchedFolder folder;
    int wd = -1;  // -1 while it is gone
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::vector<Root> roots;
};

namespace {

constexpr std::uint32_t kFolderMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Written into by the stop's handler (signals_linux.cpp), to wake the wait.
int stopPipe[2] = {-1, -1};

std::string joined(const std::string& folder, const char* name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Watches the folder and, when recursive, every folder below it, and appends to added each
// folder that was not yet watched. A folder watched already takes the path it was reached by
// (it may have been moved), once per walk, which stops at a folder mounted inside itself. false
// when the folder itself cannot be watched.
bool addFolder(WatchState& watch, const std::string& path, bool recursive, std::set<int>& walked,
               std::vector<std::string>& added) {
  const int wd = ::inotify_add_watch(watch.fd, path.c_str(), kFolderMask);
  if (wd < 0) return false;
  if (!walked.insert(wd).second) return true;
  const auto [at, fresh] = watch.folders.try_emplace(wd, WatchState::Folder{path, recursive});
  if (fresh) {
    added.push_back(path);
  } else {
    at->second.path = path;
    at->second.recursive = at->second.recursive || recursive;
  }
  if (!recursive) return true;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return true;
  std::vector<std::string> below;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const std::string child = joined(path, entry->d_name);
    // Links to folders are not followed, as the listing of a recursive folder does not.
    struct stat info {};
    if (::lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) below.push_back(child);
  }
  ::closedir(dir);
  // A subfolder that cannot be watched (no permission) is left out, as the listing skips it.
  for (const std::string& child : below) addFolder(watch, child, true, walked, added);
  return true;
}

// How often a folder that went away is looked for at its path.
constexpr int kLookAgainMs = 250;

bool sameFolder(const WatchState::Root& root, const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_dev == root.device && info.st_ino == root.inode;
}

// Watches the root's folder and what lies below it; false when it is not there, or not a
// folder it may watch.
bool watchRoot(WatchState& watch, WatchState::Root& root, std::vector<std::string>& added) {
  struct stat info {};
  if (::stat(root.folder.path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  std::set<int> walked;
  if (!addFolder(watch, root.folder.path, root.folder.recursive, walked, added)) return false;
  root.wd = ::inotify_add_watch(watch.fd, root.folder.path.c_str(), kFolderMask);
  root.device = info.st_dev;
  root.inode = info.st_ino;
  return root.wd >= 0;
}

// The root went away: its watches and those of the folders below it go too (a renamed folder's
// would follow it elsewhere), and the caller is told.
void loseRoot(WatchState& watch, WatchState::Root& root, std::vector<WatchEvent>& events) {
  const std::string& path = root.folder.path;
  for (auto it = watch.folders.begin(); it != watch.folders.end();) {
    const std::string& folder = it->second.path;
    if (folder == path || (folder.starts_with(path) && folder.size() > path.size() &&
                           (path.ends_with('/') || folder[path.size()] == '/'))) {
      ::inotify_rm_watch(watch.fd, it->first);
      it = watch.folders.erase(it);
    } else {
      ++it;
    }
  }
  root.wd = -1;
  events.push_back({Change::folderGone, path});
}

// Each root is still the folder at its path, and each one that went away is watched again once
// it is back.
void lookAtRoots(WatchState& watch, std::vector<WatchEvent>& events) {
  for (WatchState::Root& root : watch.roots) {
    struct stat info {};
    const bool there = ::stat(root.folder.path.c_str(), &info) == 0;
    if (root.wd >= 0 && (!there || !sameFolder(root, info))) loseRoot(watch, root, events);
    std::vector<std::string> added;
    if (root.wd < 0 && there && S_ISDIR(info.st_mode) && watchRoot(watch, root, added)) {
      events.push_back({Change::folderBack, root.folder.path});
    }
  }
}

// Reads every event that is ready; false when the instance failed.
bool readEvents(WatchState& watch, std::vector<WatchEvent>& events) {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(watch.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno == EAGAIN;
    if (got == 0) return false;
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        // Folders made meanwhile were not added: walk every root again.
        std::set<int> walked;
        std::vector<std::string> added;
        for (const WatchState::Root& root : watch.roots) {
          if (root.wd >= 0)
            addFolder(watch, root.folder.path, root.folder.recursive, walked, added);
        }
        events.push_back({Change::lost, {}});
        continue;
      }
      if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        for (WatchState::Root& root : watch.roots) {
          if (root.wd == event.wd) loseRoot(watch, root, events);
        }
      }
      const auto folder = watch.folders.find(event.wd);
      if (folder == watch.folders.end()) continue;
      if (event.mask & IN_IGNORED) {
        watch.folders.erase(folder);
        continue;
      }
      if (event.len == 0) continue;  // the folder itself was moved or deleted
      const std::string path = joined(folder->second.path, name);
      if (event.mask & IN_ISDIR) {
        if (!folder->second.recursive || !(event.mask & (IN_CREATE | IN_MOVED_TO))) continue;
        std::set<int> walked;
        std::vector<std::string> added;
        addFolder(watch, path, true, walked, added);
        for (std::string& one : added) events.push_back({Change::folderAdded, std::move(one)});
      } else if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
        events.push_back({Change::written, path});
      }
    }
  }
}

}  // namespace

void EndWatch::operator()(WatchState* state) const {
  const std::unique_ptr<WatchState> owned(state);
}

const std::string_view kWatchLimit = "fs.inotify.max_user_watches";

Watch openWatch(std::span<const WatchedFolder> folders, WatchError& error) {
  const auto systemError = [] {
    // inotify's ENOSPC is its limit of watches, not a full disk.
    return errno == ENOSPC ? FileError{FileFault::watchLimit, ENOSPC}
                           : detail::systemError(static_cast<std::uint32_t>(errno));
  };
  Watch watch(std::make_unique<WatchState>().release());
  watch->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch->fd < 0) {
    error = {{}, systemError()};
    return nullptr;
  }
  for (const WatchedFolder& folder : folders) {
    watch->roots.push_back({folder});
    std::vector<std::string> added;
    if (!watchRoot(*watch, watch->roots.back(), added)) {
      error = {folder.path, systemError()};
      return nullptr;
    }
  }
  return watch;
}

Wait waitForEvents(WatchState& watch, std::chrono::milliseconds timeout,
                   std::vector<WatchEvent>& events) {
  if (detail::stopAsked()) return Wait::stopped;
  pollfd polled[2] = {{watch.fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
  const int count = stopPipe[0] >= 0 ? 2 : 1;
  // A negative timeout waits for ever, as poll's does; a longer one than poll takes is cut short,
  // which the caller sees as a timeout. A folder that went away is looked for now and then.
  auto limit = std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX);
  const bool looking = std::any_of(watch.roots.begin(), watch.roots.end(),
                                   [](const WatchState::Root& root) { return root.wd < 0; });
  if (looking && (limit < 0 || limit > kLookAgainMs)) limit = kLookAgainMs;
  const int ready =
      ::poll(polled, static_cast<nfds_t>(count), limit < 0 ? -1 : static_cast<int>(limit));
  if (detail::stopAsked()) return Wait::stopped;
  if (ready < 0 && errno != EINTR) return Wait::failed;
  const std::size_t before = events.size();
  if (ready > 0 && !readEvents(watch, events)) return Wait::failed;
  lookAtRoots(watch, events);
  return events.size() > before ? Wait::events : Wait::timeout;
}

std::optional<FileStamp> stampOf(const std::string& path) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  constexpr std::int64_t kBillion = 1000000000;
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   info.st_mtim.tv_sec * kBillion + info.st_mtim.tv_nsec,
                   info.st_ctim.tv_sec * kBillion + info.st_ctim.tv_nsec,
                   static_cast<std::uint64_t>(info.st_ino)};
}

void catchStop() {
  detail::noteStopCaught();
  if (stopPipe[0] >= 0) return;
  if (::pipe2(stopPipe, O_NONBLOCK | O_CLOEXEC) != 0) stopPipe[0] = stopPipe[1] = -1;
  // A second signal ends the process at once, as with every other stop.
  // As it always did: a watch started in the background still ends by Ctrl-C or SIGINT.
  detail::installStopHandler(stopPipe[1], true);
}

}  // namespace platform
