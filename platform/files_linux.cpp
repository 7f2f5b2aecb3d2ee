// Files on Linux: descriptors read with pread and mapped when only copied, outputs made as
// temporary files beside their target that a fatal signal removes, then renamed into place.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/mapped.h"
#include "platform/signals_linux.h"

namespace platform {
namespace {

using detail::Temporary;

// The faults the messages tell apart, by the system's codes for them.
constexpr detail::CodeFault kFaults[] = {
    {ENOENT, FileFault::notFound},
    {ENOTDIR, FileFault::notFolder},
    {ELOOP, FileFault::notFound},
    {EACCES, FileFault::permissionDenied},
    {EPERM, FileFault::permissionDenied},
    {EROFS, FileFault::readOnlyFileSystem},
    {ENOSPC, FileFault::noSpace},
    {EDQUOT, FileFault::noSpace},
    {ETXTBSY, FileFault::inUse},
    {EBUSY, FileFault::inUse},
    {ENAMETOOLONG, FileFault::pathTooLong},
    {EEXIST, FileFault::exists},
    {EFBIG, FileFault::fileTooLarge},
    {EOVERFLOW, FileFault::fileTooLarge},
    {EISDIR, FileFault::isFolder},
    {ENOMEM, FileFault::noMemory},
};

FileError errnoError(int code) {
  return detail::errorOf(static_cast<std::uint32_t>(code), kFaults);
}

FileError lastError() {
  return errnoError(errno);
}

int fdOf(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// Where the output goes: the path, or the file a link at it names.
struct Target {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
};

FileError findTarget(const std::string& path, Existing existing, Target& target) {
  // A NUL cannot be part of a file name; nor is an empty name one.
  if (path.empty() || path.find('\0') != std::string::npos) return errnoError(ENOENT);
  target.path = path;
  // Not to be replaced: the rename that puts the new file in place refuses whatever is at the
  // name (a link too, whether or not it names a file), so nothing is looked at before.
  if (existing == Existing::refuse) return {};
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? FileError{} : lastError();
  if (S_ISLNK(info.st_mode)) {
    // The new file replaces the file the link names, and the link stays; a dangling link fails.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (resolved == nullptr || ::stat(resolved.get(), &info) != 0) return lastError();
    target.path = resolved.get();
  }
  if (S_ISDIR(info.st_mode)) return errnoError(EISDIR);
  target.exists = true;
  target.mode = info.st_mode;
  return {};
}

// The folder the output goes into, for creating the temporary file beside the target, renaming
// it and flushing the folder's entry.
std::string folderOf(const Target& target) {
  const std::size_t slash = target.path.rfind('/');
  return slash == std::string::npos ? std::string(".")
         : slash == 0               ? std::string("/")
                                    : target.path.substr(0, slash);
}

// After this many writes in a row into one folder, a thread makes its temporary files in a folder
// of its own inside it, which goes when the thread ends or moves on: a file made there and
// renamed into place costs the output folder one new entry under its lock, which the other
// threads writing there wait for, where one made beside its target costs it two changes and the
// file's creation (2,000 small files into one folder on two threads: 92 ms against 155).
constexpr unsigned kOwnFolderAfter = 8;

// The folder of the last write on this thread, kept open: a batch writes thousands of files into
// a few folders. The descriptor may outlive the folder's name (removed, or renamed and replaced);
// a file made in it is still renamed to the target's own path.
struct OpenFolder {
  std::string path;
  int fd = -1;
  unsigned writes = 0;  // into this folder in a row
  int own = -1;         // the thread's folder of temporary files in it, or -1
  bool ownRefused = false;
  detail::TemporaryFolder* ownSlot = nullptr;
  OpenFolder() = default;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();
};
thread_local OpenFolder lastFolder;

// Removes the thread's own folder of temporary files, empty by now, and frees its slot.
void dropOwnFolder(OpenFolder& open) {
  if (open.own < 0) return;
  ::close(open.own);
  ::unlinkat(open.fd, open.ownSlot->name, AT_REMOVEDIR);
  open.ownSlot->state = detail::kFree;
  open.own = -1;
  open.ownSlot = nullptr;
}

OpenFolder::~OpenFolder() {
  dropOwnFolder(*this);
  if (fd >= 0) ::close(fd);
}

}  // namespace

void endWrites() {
  dropOwnFolder(lastFolder);
  if (lastFolder.fd >= 0) ::close(lastFolder.fd);
  lastFolder.fd = -1;
  lastFolder.path.clear();
  lastFolder.writes = 0;
  lastFolder.ownRefused = false;
}

namespace {

// The target's folder, opened anew when fresh or when it is not the last one.
int openFolder(const Target& target, bool fresh) {
  std::string path = folderOf(target);
  if (!fresh && lastFolder.fd >= 0 && lastFolder.path == path) return lastFolder.fd;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fd;
  dropOwnFolder(lastFolder);
  if (lastFolder.fd >= 0) ::close(lastFolder.fd);
  lastFolder.fd = fd;
  lastFolder.path = std::move(path);
  lastFolder.writes = 0;
  lastFolder.ownRefused = false;
  return fd;
}

// Where this write's temporary file is made: the open folder itself, or the thread's own folder
// inside it once the thread has written there often enough. The own folder's slot is armed
// before it is made, so that a fatal signal removes it whenever it comes; one that cannot be made
// leaves the files beside their targets.
int temporariesFolder(OpenFolder& open) {
  if (open.own >= 0) return open.own;
  if (open.ownRefused || ++open.writes < kOwnFolderAfter) return open.fd;
  open.ownRefused = true;
  detail::TemporaryFolder* slot = detail::takeTemporaryFolder();
  if (slot == nullptr) return open.fd;
  static const pid_t processId = ::getpid();
  static std::atomic<unsigned> serial{0};
  std::snprintf(slot->name, sizeof slot->name, ".tex-%ld-d%u", static_cast<long>(processId),
                serial++);
  slot->parent = open.fd;
  slot->state = detail::kArmed;
  if (::mkdirat(open.fd, slot->name, 0700) == 0) {
    open.own = ::openat(open.fd, slot->name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (open.own >= 0) {
      open.ownSlot = slot;
      open.ownRefused = false;
      return open.own;
    }
    ::unlinkat(open.fd, slot->name, AT_REMOVEDIR);
  }
  slot->state = detail::kFree;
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
// system. Its permissions start from the umask, as any new file's. Its slot is armed before the
// file is made, so that a fatal signal at any moment from its creation on removes it: one that
// comes before finds no file of that name, and a name is never used twice by this process (the
// process id is in it), so the handler cannot remove another's file.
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
    if (guarded) {
      slot->folder = folder;
      slot->state = detail::kArmed;
    }
    const int fd = ::openat(folder, slot->name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    // A file of this name is a stale one of an earlier process with the same id: no one's data.
  }
  return -1;
}

// Removes the temporary file unless it was renamed into place; its slot is free again. A signal
// in between removes a name that is already gone.
void dropTemporary(int folder, Temporary& slot, bool created, bool renamed) {
  if (created && !renamed) ::unlinkat(folder, slot.name, 0);
  slot.state = detail::kFree;
}

// Writes the pieces into the temporary file. A file that is replaced gets the old one's
// permission bits, and its data reach the disk before the rename: otherwise a crash soon after
// could leave the target empty, the old file and the new one both lost.
FileError writeTemporary(int fd, const Target& target, std::span<const Piece> pieces,
                         bool durable) {
  FileError error = detail::writePieces(fd, pieces);
  if (!error.failed() && target.exists && ::fchmod(fd, target.mode & 07777) != 0) {
    error = lastError();
  }
  if (!error.failed() && durable && ::fdatasync(fd) != 0) error = lastError();
  if (::close(fd) != 0 && !error.failed()) error = lastError();
  return error;
}

// Puts the whole temporary file at the target. Without replacing, the rename refuses a file that
// is there (made meanwhile, even); a file system without that rename gets a link to the new
// file, which refuses the same, and then loses the temporary name.
int putInPlace(int folder, const char* temporary, const Target& target, Existing existing) {
  if (existing == Existing::replace) {
    return ::renameat(folder, temporary, AT_FDCWD, target.path.c_str());
  }
  if (::renameat2(folder, temporary, AT_FDCWD, target.path.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::linkat(folder, temporary, AT_FDCWD, target.path.c_str(), 0) != 0) return -1;
  ::unlinkat(folder, temporary, 0);
  return 0;
}

FileError stopped() {
  return {FileFault::stopped, 0};
}

FileError replaceTarget(const Target& target, std::span<const Piece> pieces, Existing existing,
                        bool durable) {
  // A stop is checked before the file is made and again before it is put in place.
  if (detail::stopHeeded()) return stopped();
  int folder = openFolder(target, false);
  if (folder < 0) return lastError();
  holdWriteGuard();
  int temporaries = temporariesFolder(lastFolder);
  Temporary local;
  Temporary* slot = nullptr;
  int fd = createTemporary(temporaries, local, slot);
  if (fd < 0 && errno == ENOENT) {
    // The folder kept open is gone (or the own folder in it): the one at its name now, if any,
    // is opened, and the file made beside its target.
    dropTemporary(temporaries, *slot, false, false);
    folder = openFolder(target, true);
    if (folder < 0) return lastError();
    temporaries = folder;
    fd = createTemporary(temporaries, local, slot);
  }
  FileError error = fd >= 0 ? writeTemporary(fd, target, pieces, durable) : lastError();
  if (!error.failed() && detail::stopHeeded()) error = stopped();
  if (!error.failed() && putInPlace(temporaries, slot->name, target, existing) != 0) {
    error = lastError();
  }
  dropTemporary(temporaries, *slot, fd >= 0, !error.failed());
  // The rename itself reaches the disk with the folder. The new file is in place by now either
  // way, so a failure here cannot be reported as a failed write.
  if (!error.failed() && durable) ::fsync(folder);
  return error;
}

}  // namespace

namespace detail {

FileError systemError(std::uint32_t code) {
  return errnoError(static_cast<int>(code));
}

FileError writeSome(std::intptr_t handle, const std::uint8_t* bytes, std::size_t size,
                    std::size_t& written) {
  for (;;) {
    const ssize_t n = ::write(fdOf(handle), bytes, size);
    if (n >= 0) {
      written = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return lastError();
  }
}

FileError readSome(std::intptr_t handle, std::uint8_t* into, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t n = ::read(fdOf(handle), into, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return lastError();
  }
}

FileError readFromStart(std::intptr_t handle, std::uint8_t* into, std::size_t size,
                        std::size_t& got) {
  // A read that fails past the first bytes ends the file there; one that reads none is a fault.
  const FileError error = readAt(handle, 0, into, size, got);
  return got == 0 ? error : FileError{};
}

FileError readAt(std::intptr_t handle, std::uint64_t offset, std::uint8_t* into, std::size_t size,
                 std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n =
        ::pread(fdOf(handle), into + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastError();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

void populateWindow(const std::uint8_t* bytes, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(bytes) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(bytes + size);
  ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
}

void dropWindow(const std::uint8_t* bytes, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(bytes) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(bytes + size);
  ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

bool mapFromStart(std::intptr_t handle, std::size_t size, InputBytes& bytes) {
  // The mapping outlives the descriptor; only write(2) in writeFile reads it. A copy of the
  // descriptor stays open with it, from which copyPieceBytes reads.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fdOf(handle), 0);
  if (mapped == MAP_FAILED) return false;
  bytes.mapping = {static_cast<const std::uint8_t*>(mapped), ReleaseMapping{size}};
  bytes.bytes = {bytes.mapping.get(), size};
  rememberMapping(bytes.mapping.get(), size, ::fcntl(fdOf(handle), F_DUPFD_CLOEXEC, 0));
  return true;
}

// The mappings that the program reads (mapForReading). A file cut short while mapped makes a
// read past its new end fault with SIGBUS; the handler lays a page of zeros over the page read,
// and the read goes on. A fault anywhere else gets the handler that was there before.
constexpr std::size_t kReadMappings = 64;
struct ReadMapping {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  int file = -1;  // the mapped file, kept open so that its size can be asked again
};
ReadMapping readMappings[kReadMappings];
struct sigaction previousBusHandler {};
std::uintptr_t pageBytes = 4096;

void onBusError(int signo, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const ReadMapping& mapping : readMappings) {
    if (at >= mapping.begin.load() && at < mapping.end.load()) {
      void* page = reinterpret_cast<void*>(at & ~(pageBytes - 1));
      if (::mmap(page, pageBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
          MAP_FAILED) {
        return;
      }
    }
  }
  if (previousBusHandler.sa_flags & SA_SIGINFO) {
    previousBusHandler.sa_sigaction(signo, info, context);
  } else {
    // The fault comes again on return, and meets the handler that was there before.
    ::sigaction(signo, &previousBusHandler, nullptr);
  }
}

bool busHandlerInstalled() {
  static const bool installed = [] {
    pageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction handler {};
    handler.sa_sigaction = onBusError;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    return ::sigaction(SIGBUS, &handler, &previousBusHandler) == 0;
  }();
  return installed;
}

bool mapForReading(std::intptr_t handle, std::size_t size, InputBytes& bytes) {
  if (!busHandlerInstalled()) return false;
  ReadMapping* free = nullptr;
  for (ReadMapping& mapping : readMappings) {
    std::uintptr_t none = 0;
    if (mapping.begin.load() == 0 && mapping.end.compare_exchange_strong(none, 1)) {
      free = &mapping;
      break;
    }
  }
  if (free == nullptr) return false;
  // The pages are read in at once: a fault per page would cost more than the copy saved.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fdOf(handle), 0);
  if (mapped == MAP_FAILED) {
    free->end.store(0);
    return false;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  free->file = ::fcntl(fdOf(handle), F_DUPFD_CLOEXEC, 0);
  free->begin.store(begin);
  free->end.store(begin + size);
  bytes.mapping = {static_cast<const std::uint8_t*>(mapped), ReleaseMapping{size}};
  bytes.bytes = {bytes.mapping.get(), size};
  return true;
}

void forgetReadMapping(const std::uint8_t* bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
  for (ReadMapping& mapping : readMappings) {
    if (mapping.begin.load() == begin) {
      if (mapping.file >= 0) ::close(mapping.file);
      mapping.file = -1;
      mapping.begin.store(0);
      mapping.end.store(0);
    }
  }
}

std::optional<std::uint64_t> shrankTo(const std::uint8_t* bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
  for (const ReadMapping& mapping : readMappings) {
    if (begin == 0 || mapping.begin.load() != begin) continue;
    struct stat now {};
    // A file whose size cannot be asked is taken as cut: its bytes cannot be vouched for.
    if (mapping.file < 0 || ::fstat(mapping.file, &now) != 0) return 0;
    const auto size = static_cast<std::uint64_t>(mapping.end.load() - begin);
    if (now.st_size < 0 || static_cast<std::uint64_t>(now.st_size) < size) {
      return static_cast<std::uint64_t>(std::max<off_t>(now.st_size, 0));
    }
  }
  return std::nullopt;
}

FileError outOfMemory() {
  return errnoError(ENOMEM);
}

}  // namespace detail

std::string systemText(const FileError& error) {
  if (!error.failed() || error.code == 0) return std::string();
  char buffer[256];
  // The GNU form, which returns the text; it may or may not be the buffer.
  return ::strerror_r(static_cast<int>(error.code), buffer, sizeof buffer);
}

void closeInput(InputFile& file) {
  if (file.handle >= 0) ::close(fdOf(file.handle));
  file.handle = -1;
}

FileError openInput(const std::string& path, InputFile& file) {
  closeInput(file);
  if (path.find('\0') != std::string::npos) return errnoError(ENOENT);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastError();
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const FileError error = S_ISDIR(info.st_mode) ? errnoError(EISDIR) : lastError();
    ::close(fd);
    return error;
  }
  file.handle = fd;
  file.regular = S_ISREG(info.st_mode);
  file.size = file.regular ? static_cast<std::uint64_t>(info.st_size) : 0;
  file.consumed.clear();
  return {};
}

std::optional<std::uint64_t> mappedInputShrankTo(const InputBytes& bytes) {
  return bytes.mapping == nullptr ? std::nullopt : detail::shrankTo(bytes.mapping.get());
}

void ReleaseMapping::operator()(const std::uint8_t* bytes) const {
  if (const std::intptr_t kept = detail::forgetMapping(bytes); kept >= 0) ::close(fdOf(kept));
  detail::forgetReadMapping(bytes);
  ::munmap(const_cast<std::uint8_t*>(bytes), size);
}

FileError writeFile(const std::string& path, std::span<const Piece> pieces, Existing existing,
                    Durability durability) {
  static const bool limitFails = [] {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL) {
      ::signal(SIGXFSZ, SIG_IGN);
    }
    return true;
  }();
  (void)limitFails;
  Target target;
  if (const FileError error = findTarget(path, existing, target); error.failed()) return error;
  // A device or a pipe at the name is written in place: it cannot be replaced, only fed.
  if (target.exists && !S_ISREG(target.mode)) {
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    FileError error = detail::writePieces(fd, pieces);
    if (::close(fd) != 0 && !error.failed()) error = lastError();
    return error;
  }
  // The rename needs only the folder's permission; a file the user may not write is refused as
  // opening it for writing would be. Root keeps its rights, as with open.
  if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return lastError();
  }
  return replaceTarget(target, pieces, existing, target.exists || durability == Durability::always);
}

void syncFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace platform
