// Writes on Linux: each output made as a temporary file in the folder opened for it (or in a
// folder of the writing thread's own inside it), which a fatal signal removes, then renamed into
// place within that same folder. Leftovers of killed runs are swept from a folder at the first
// write there; new files are made durable a file system at a time.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors_linux.h"
#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/folders.h"
#include "platform/pathnames.h"
#include "platform/signals_linux.h"

namespace platform {
namespace {

using detail::errnoError;
using detail::lastErrno;
using detail::Temporary;

FileError outsideError() {
  return {FileFault::outside, 0};
}

FileError stopped() {
  return {FileFault::stopped, 0};
}

// A descriptor, closed when it goes out of scope.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int opened) : fd(opened) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  void reset(int opened = -1) {
    if (fd >= 0) ::close(fd);
    fd = opened;
  }
  int release() { return std::exchange(fd, -1); }
};

// Which folder a descriptor holds, whatever its name now.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FolderId&) const = default;
};

bool identify(int fd, FolderId& id) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  id = {info.st_dev, info.st_ino};
  return true;
}

// --- where a write goes ---

// The folder part of a path and its last name (pathnames.h), the folder "." for a bare name.
struct Split {
  std::string folder;
  std::string name;
};

Split splitPath(std::string_view path) {
  const std::string_view folder = folderOf(path);
  return {folder.empty() ? std::string(".") : std::string(folder), std::string(fileNameOf(path))};
}

// The folder's path relative to root, "" for root itself; false when it does not lie in it by
// its names (a write kept inside a folder is always named from it).
bool relativeTo(const std::string& root, const std::string& folder, std::string& relative) {
  if (root.starts_with('/') != folder.starts_with('/')) return false;
  const std::vector<std::string_view> above = namesOf(root);
  const std::vector<std::string_view> names = namesOf(folder);
  if (names.size() < above.size() || !std::equal(above.begin(), above.end(), names.begin()))
    return false;
  relative.clear();
  for (std::size_t i = above.size(); i < names.size(); ++i) {
    if (!relative.empty()) relative += '/';
    relative += names[i];
  }
  return true;
}

// Whether the open folder is the root or lies inside it, found by going up its ".." until the
// root or the top of the file system.
bool liesBelow(int fd, int root) {
  FolderId rootId;
  FolderId at;
  if (!identify(root, rootId) || !identify(fd, at)) return false;
  Descriptor current(::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (int depth = 0; current.fd >= 0 && depth < 4096; ++depth) {
    if (at == rootId) return true;
    Descriptor up(::openat(current.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    FolderId above;
    if (up.fd < 0 || !identify(up.fd, above) || above == at) return false;
    current.reset(up.release());
    at = above;
  }
  return false;
}

// The folder at relative inside the root, opened without leaving it: by openat2's
// RESOLVE_BENEATH, which checks every step of the way in the kernel, where it has it. Where it
// has not, and for an absolute link, which RESOLVE_BENEATH refuses even when it leads inside,
// the folder is opened as the system finds it and then judged by where it lies. -1 with errno
// set; EXDEV when the way leads outside.
int openInside(int root, const std::string& relative) {
  const char* way = relative.empty() ? "." : relative.c_str();
  static std::atomic<bool> beneathWorks{true};
  for (int attempt = 0; beneathWorks.load() && attempt < 16; ++attempt) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, way, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EAGAIN) continue;  // a rename raced the walk: walked again
    if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG) {
      beneathWorks = false;  // an older kernel, or a sandbox that forbids the call
    } else if (errno != EXDEV) {
      return -1;
    }
    break;
  }
  const int fd = ::openat(root, way, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || liesBelow(fd, root)) return fd;
  ::close(fd);
  errno = EXDEV;
  return -1;
}

FileError insideError() {
  return errno == EXDEV ? outsideError() : lastErrno();
}

// The folder at relative inside the root, made when missing (with make) one folder at a time,
// each in the one above it as opened from the root, so that none is made outside it either.
FileError openFolderInside(int root, const std::string& relative, bool make, int& fd) {
  fd = openInside(root, relative);
  if (fd >= 0) return {};
  if (errno != ENOENT || !make || relative.starts_with('/')) return insideError();
  Descriptor parent(openInside(root, ""));
  if (parent.fd < 0) return insideError();
  std::string way;
  for (const std::string_view name : namesOf(relative)) {
    if (!way.empty()) way += '/';
    way += name;
    int next = openInside(root, way);
    if (next < 0 && errno == ENOENT) {
      // One that another thread made meanwhile serves as well.
      ::mkdirat(parent.fd, std::string(name).c_str(), 0777);
      next = openInside(root, way);
    }
    if (next < 0) return insideError();
    parent.reset(next);
  }
  fd = parent.release();
  return {};
}

FileError openRoot(OutputFolder& root, int& fd) {
  const std::lock_guard<std::mutex> hold(root.lock);
  // A folder removed since it was opened (a long watch's -o DIR cleared by a script) takes no
  // new files: it is found, or made, again by its path, as at the first write. The old handle
  // stays open, since a write on another thread may still be using it.
  struct stat held {};
  if (root.handle >= 0 && ::fstat(static_cast<int>(root.handle), &held) == 0 &&
      held.st_nlink == 0) {
    root.handle = -1;
  }
  if (root.handle < 0) {
    if (root.path.empty() || root.path.find('\0') != std::string::npos) return errnoError(ENOENT);
    int opened = ::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0 && errno == ENOENT && !makeFolders(root.path).failed()) {
      opened = ::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (opened < 0) return lastErrno();
    root.handle = opened;
  }
  fd = static_cast<int>(root.handle);
  return {};
}

// Where an output goes: its folder, open, and its name there.
struct Place {
  Descriptor folder;
  std::string name;
  bool exists = false;
  mode_t mode = 0;
};

// Links followed at the output's name before the write gives up, as the system's own limit.
constexpr int kMostLinks = 40;

bool readLink(int folder, const std::string& name, std::string& target) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < text.size()) {
      text.resize(static_cast<std::size_t>(got));
      target = std::move(text);
      return true;
    }
    text.resize(text.size() * 2);
  }
}

// The output's folder, opened (and inside `within`, made when missing), and what is at its name.
// A link there is followed to the file it names, which is replaced while the link stays; one that
// names nothing fails.
FileError findPlace(const std::string& path, Existing existing, OutputFolder* within,
                    Place& place) {
  // A NUL cannot be part of a file name; nor is an empty name one.
  if (path.empty() || path.find('\0') != std::string::npos) return errnoError(ENOENT);
  auto [folder, name] = splitPath(path);
  int root = -1;
  if (within != nullptr) {
    if (const FileError error = openRoot(*within, root); error.failed()) return error;
    std::string relative;
    if (!relativeTo(within->path, folder, relative)) return outsideError();
    folder = relative;
  }
  for (int hop = 0;; ++hop) {
    int fd = -1;
    if (within != nullptr) {
      if (const FileError error = openFolderInside(root, folder, hop == 0, fd); error.failed())
        return error;
    } else if ((fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
      return lastErrno();
    }
    place.folder.reset(fd);
    place.name = name;
    if (name.empty() || name == "." || name == "..") return errnoError(EISDIR);
    // Not to be replaced: the rename that puts the new file in place refuses whatever is at the
    // name (a link too, whether or not it names a file), so nothing is looked at before.
    if (existing == Existing::refuse) return {};
    struct stat info {};
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT && hop == 0 ? FileError{} : lastErrno();
    }
    if (S_ISLNK(info.st_mode)) {
      std::string target;
      if (hop >= kMostLinks) return errnoError(ELOOP);
      if (!readLink(fd, name, target)) return lastErrno();
      const bool absolute = target.starts_with('/');
      Split next = splitPath(absolute || folder.empty() ? target : folder + "/" + target);
      folder = std::move(next.folder);
      name = std::move(next.name);
      continue;
    }
    if (S_ISDIR(info.st_mode)) return errnoError(EISDIR);
    place.exists = true;
    place.mode = info.st_mode;
    return {};
  }
}

// --- the folder a thread writes into ---

// After this many writes in a row into one folder, a thread makes its temporary files in a folder
// of its own inside it, which goes when the thread ends or moves on: a file made there and
// renamed into place costs the output folder one new entry under its lock, which the other
// threads writing there wait for, where one made beside its target costs it two changes and the
// file's creation (2,000 small files into one folder on two threads: 92 ms against 155).
constexpr unsigned kOwnFolderAfter = 8;

// The folder of the last write on this thread, kept open with the thread's own folder of
// temporary files in it: a batch writes thousands of files into a few folders. Each write opens
// its folder anew and keeps this one when it is the same folder.
struct OpenFolder {
  FolderId id;
  int fd = -1;
  unsigned writes = 0;  // into this folder in a row
  int own = -1;         // the thread's folder of temporary files in it, or -1
  bool ownRefused = false;
  Temporary* ownSlot = nullptr;
  OpenFolder() = default;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();
};
thread_local OpenFolder lastFolder;

// Removes the thread's own folder of temporary files, empty by now, and frees its slot.
void dropOwnFolder(OpenFolder& open) {
  if (open.own < 0) return;
  ::unlinkat(open.fd, open.ownSlot->name, AT_REMOVEDIR);
  ::close(open.own);
  detail::freeTemporary(*open.ownSlot);
  open.own = -1;
  open.ownSlot = nullptr;
}

void closeFolder(OpenFolder& open) {
  dropOwnFolder(open);
  if (open.fd >= 0) ::close(open.fd);
  open.fd = -1;
  open.writes = 0;
  open.ownRefused = false;
}

OpenFolder::~OpenFolder() {
  closeFolder(*this);
}

// --- leftovers of killed runs ---

// A name this program gives its temporary files (".tex-PID-N.tmp") or their folders
// (".tex-PID-dN"), with the process id in it.
bool leftoverName(std::string_view name, pid_t& process, bool& folder) {
  constexpr std::string_view kStart = ".tex-";
  if (!name.starts_with(kStart)) return false;
  name.remove_prefix(kStart.size());
  const auto digits = [&](std::string_view& text, std::uint64_t& value) {
    std::size_t n = 0;
    value = 0;
    while (n < text.size() && n < 18 && text[n] >= '0' && text[n] <= '9')
      value = value * 10 + static_cast<std::uint64_t>(text[n++] - '0');
    text.remove_prefix(n);
    return n > 0;
  };
  std::uint64_t id = 0;
  std::uint64_t serial = 0;
  if (!digits(name, id) || !name.starts_with('-') || id == 0 || id > INT32_MAX) return false;
  name.remove_prefix(1);
  folder = name.starts_with('d');
  if (folder) name.remove_prefix(1);
  if (!digits(name, serial) || name != (folder ? "" : ".tmp")) return false;
  process = static_cast<pid_t>(id);
  return true;
}

// A run is proven gone when no process has its id and nothing holds its file or folder: every
// writer locks what it makes while it lives, and a lock goes with its process, which also
// covers a process of another machine or container whose id means nothing here.
bool ownerGone(pid_t process, int fd) {
  if (process == ::getpid() || ::kill(process, 0) == 0 || errno != ESRCH) return false;
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

std::vector<std::string> namesIn(int folder) {
  std::vector<std::string> names;
  DIR* dir = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::string_view(entry->d_name).starts_with(".tex-")) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

void removeLeftovers(int folder) {
  for (const std::string& name : namesIn(folder)) {
    pid_t process = 0;
    bool isFolder = false;
    if (!leftoverName(name, process, isFolder)) continue;
    const Descriptor held(
        ::openat(folder, name.c_str(),
                 O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (isFolder ? O_DIRECTORY : 0)));
    struct stat info {};
    if (held.fd < 0 || ::fstat(held.fd, &info) != 0 || !ownerGone(process, held.fd)) continue;
    if (!isFolder && S_ISREG(info.st_mode)) {
      ::unlinkat(folder, name.c_str(), 0);
    } else if (isFolder) {
      // Its files are the dead run's own; anything else in it keeps it.
      for (const std::string& inside : namesIn(held.fd)) {
        pid_t owner = 0;
        bool nested = false;
        struct stat own {};
        if (leftoverName(inside, owner, nested) && !nested &&
            ::fstatat(held.fd, inside.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(own.st_mode)) {
          ::unlinkat(held.fd, inside.c_str(), 0);
        }
      }
      ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
  }
}

// Each folder is swept once a process, at its first write there.
std::mutex sweptLock;
std::set<FolderId> swept;

void sweepOnce(int folder, const FolderId& id) {
  {
    const std::lock_guard<std::mutex> hold(sweptLock);
    if (!swept.insert(id).second) return;
  }
  removeLeftovers(folder);
}

// --- durability ---

// The file systems that new files went to since makeWritesDurable last ran: a folder of each,
// open. A thread notes its last one, so that a batch into one folder takes the lock once.
std::mutex durableLock;
std::vector<std::pair<dev_t, int>> unsynced;
std::atomic<unsigned> durableRound{0};
thread_local dev_t notedDevice = 0;
thread_local unsigned notedRound = ~0u;

void noteNewFile(int folder, dev_t device) {
  const unsigned round = durableRound.load();
  if (notedRound == round && notedDevice == device) return;
  const std::lock_guard<std::mutex> hold(durableLock);
  bool known = false;
  for (const auto& [noted, fd] : unsynced) known = known || noted == device;
  if (!known) {
    const int kept = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) return;
    unsynced.emplace_back(device, kept);
  }
  notedRound = round;
  notedDevice = device;
}

// --- the write itself ---

// The thread's open folder for this write: the one kept when it is the same folder, else the
// place's own, kept from now on (and swept, the first time this process writes there).
int useFolder(Place& place) {
  FolderId id;
  if (!identify(place.folder.fd, id)) return place.folder.fd;
  if (lastFolder.fd >= 0 && lastFolder.id == id) return lastFolder.fd;
  closeFolder(lastFolder);
  lastFolder.fd = place.folder.release();
  lastFolder.id = id;
  sweepOnce(lastFolder.fd, id);
  return lastFolder.fd;
}

// Where this write's temporary file is made: the open folder itself, or the thread's own folder
// inside it once the thread has written there often enough. The own folder's slot is armed
// before it is made, so that a fatal signal removes it whenever it comes; one that cannot be made
// leaves the files beside their targets.
int temporariesFolder(OpenFolder& open) {
  if (open.own >= 0) return open.own;
  if (open.ownRefused || ++open.writes < kOwnFolderAfter) return open.fd;
  open.ownRefused = true;
  Temporary* slot = detail::takeTemporaryFolder();
  if (slot == nullptr) return open.fd;
  static const pid_t processId = ::getpid();
  static std::atomic<unsigned> serial{0};
  std::snprintf(slot->name, sizeof slot->name, ".tex-%ld-d%u", static_cast<long>(processId),
                serial++);
  slot->folder = open.fd;
  const bool made = detail::startCreating(*slot) && ::mkdirat(open.fd, slot->name, 0700) == 0;
  detail::doneCreating(*slot, made);
  if (made) {
    open.own = ::openat(open.fd, slot->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (open.own >= 0) {
      ::flock(open.own, LOCK_EX | LOCK_NB);  // held while the thread lives: see ownerGone
      open.ownSlot = slot;
      open.ownRefused = false;
      return open.own;
    }
    ::unlinkat(open.fd, slot->name, AT_REMOVEDIR);
  }
  detail::freeTemporary(*slot);
  return open.fd;
}

// The guard over writes, installed by the first write and kept for the process's life: with no
// temporary file armed its handler only ends the process as the signal would have, and
// installing it once spares each write of a batch the calls that set and restore it.
void holdWriteGuard() {
  static const bool installed = [] {
    static detail::SignalGuard guard{};
    detail::installSignalGuard(guard);
    return true;
  }();
  (void)installed;
}

std::atomic<unsigned> temporarySerial{0};

// A new file in the target's folder, so that the rename that puts it in place stays on one file
// system. Its permissions start from the umask, as any new file's. Its slot is marked before the
// file is made, so that a fatal signal at any moment from its creation on removes it, and a name
// is never used twice by this process (the process id is in it), so the handler cannot remove
// another's file. The file is locked while it is written (see ownerGone).
int createTemporary(int folder, Temporary& local, Temporary*& slot) {
  // Asked once: the name only has to differ from other processes' names, and O_EXCL settles the
  // rest.
  static const pid_t processId = ::getpid();
  slot = detail::takeTemporary();
  const bool guarded = slot != nullptr;
  if (!guarded) slot = &local;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(slot->name, sizeof slot->name, ".tex-%ld-%u.tmp", static_cast<long>(processId),
                  temporarySerial++);
    slot->folder = folder;
    if (guarded && !detail::startCreating(*slot)) {
      errno = EINTR;  // the process is being ended
      return -1;
    }
    const int fd = ::openat(folder, slot->name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int error = errno;
    if (guarded) detail::doneCreating(*slot, fd >= 0);
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    errno = error;
    if (fd >= 0 || errno != EEXIST) return fd;
    // A file of this name is a stale one of an earlier process with the same id: no one's data.
  }
  return -1;
}

// Removes the temporary file unless it was renamed into place; its slot is free again. A signal
// in between removes a name that is already gone.
void dropTemporary(int folder, Temporary& slot, bool created, bool renamed) {
  if (created && !renamed) ::unlinkat(folder, slot.name, 0);
  detail::freeTemporary(slot);
}

std::atomic<bool> writesEarly{false};  // see startWritesEarly

// Writes the pieces into the temporary file. A file that is replaced gets the old one's
// permission bits, and a durable one's data reach the disk before the rename: otherwise a crash
// soon after could leave the target empty, the old file and the new one both lost. Another new
// file's data start on their way (see startWritesEarly).
FileError writeTemporary(int fd, const Place& place, std::span<const Piece> pieces, bool durable) {
  FileError error = detail::writePieces(fd, pieces);
  if (!error.failed() && place.exists && ::fchmod(fd, place.mode & 07777) != 0) {
    error = lastErrno();
  }
  if (!error.failed() && durable && ::fdatasync(fd) != 0) error = lastErrno();
  if (!error.failed() && !durable && writesEarly.load(std::memory_order_relaxed)) {
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  if (::close(fd) != 0 && !error.failed()) error = lastErrno();
  return error;
}

// Puts the whole temporary file at the target's name in its folder. Without replacing, the rename
// refuses a file that is there (made meanwhile, even); a file system without that rename gets a
// link to the new file, which refuses the same, and then loses the temporary name.
int putInPlace(int temporaries, const char* temporary, int folder, const std::string& name,
               Existing existing) {
  if (existing == Existing::replace)
    return ::renameat(temporaries, temporary, folder, name.c_str());
  if (::renameat2(temporaries, temporary, folder, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::linkat(temporaries, temporary, folder, name.c_str(), 0) != 0) return -1;
  ::unlinkat(temporaries, temporary, 0);
  return 0;
}

FileError replaceTarget(Place& place, std::span<const Piece> pieces, Existing existing,
                        bool durable) {
  // A stop is checked before the file is made and again before it is put in place.
  if (detail::stopHeeded()) return stopped();
  holdWriteGuard();
  const int folder = useFolder(place);
  int temporaries = folder == lastFolder.fd ? temporariesFolder(lastFolder) : folder;
  Temporary local;
  Temporary* slot = nullptr;
  int fd = createTemporary(temporaries, local, slot);
  if (fd < 0 && errno == ENOENT && temporaries != folder) {
    // The thread's own folder is gone (removed by another): the file is made beside its target.
    dropTemporary(temporaries, *slot, false, false);
    dropOwnFolder(lastFolder);
    lastFolder.ownRefused = true;
    temporaries = folder;
    fd = createTemporary(temporaries, local, slot);
  }
  FileError error = fd >= 0 ? writeTemporary(fd, place, pieces, durable) : lastErrno();
  if (!error.failed() && detail::stopHeeded()) error = stopped();
  if (!error.failed() && putInPlace(temporaries, slot->name, folder, place.name, existing) != 0) {
    error = lastErrno();
  }
  dropTemporary(temporaries, *slot, fd >= 0, !error.failed());
  if (error.failed()) return error;
  // The rename itself reaches the disk with the folder. The new file is in place by now either
  // way, so a failure here cannot be reported as a failed write.
  FolderId id;
  if (durable) {
    ::fsync(folder);
  } else if (identify(folder, id)) {
    noteNewFile(folder, id.device);
  }
  return {};
}

}  // namespace

OutputFolder::~OutputFolder() {
  if (handle >= 0) ::close(static_cast<int>(handle));
}

void endWrites() {
  closeFolder(lastFolder);
}

void startWritesEarly() {
  writesEarly = true;
}

void removeLeftovers(const std::string& folder, OutputFolder* within) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return;
  Descriptor open;
  int root = -1;
  std::string relative;
  if (within == nullptr) {
    open.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } else if (!openRoot(*within, root).failed() && relativeTo(within->path, folder, relative)) {
    open.reset(openInside(root, relative));
  }
  FolderId id;
  if (open.fd >= 0 && identify(open.fd, id)) sweepOnce(open.fd, id);
}

FileError makeWritesDurable() {
  std::vector<std::pair<dev_t, int>> taken;
  {
    const std::lock_guard<std::mutex> hold(durableLock);
    taken.swap(unsynced);
    ++durableRound;
  }
  FileError error{};
  for (const auto& [device, fd] : taken) {
    if (::syncfs(fd) != 0 && !error.failed()) error = lastErrno();
    ::close(fd);
  }
  return error;
}

FileError writeFile(const std::string& path, std::span<const Piece> pieces, Existing existing,
                    Durability durability, OutputFolder* within) {
  static const bool limitFails = [] {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL) {
      ::signal(SIGXFSZ, SIG_IGN);
    }
    return true;
  }();
  (void)limitFails;
  Place place;
  if (const FileError error = findPlace(path, existing, within, place); error.failed())
    return error;
  // A device or a pipe at the name is written in place: it cannot be replaced, only fed.
  if (place.exists && !S_ISREG(place.mode)) {
    const int fd = ::openat(place.folder.fd, place.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return lastErrno();
    FileError error = detail::writePieces(fd, pieces);
    if (::close(fd) != 0 && !error.failed()) error = lastErrno();
    return error;
  }
  // The rename needs only the folder's permission; a file the user may not write is refused as
  // opening it for writing would be. Root keeps its rights, as with open.
  if (place.exists && ::faccessat(place.folder.fd, place.name.c_str(), W_OK, AT_EACCESS) != 0) {
    return lastErrno();
  }
  return replaceTarget(place, pieces, existing, place.exists || durability == Durability::always);
}

void syncFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace platform
