// The Linux side of the platform layer: the console is standard input and output, the open-file
// dialog is a prompt on standard error, the pause reads one key from the terminal.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/folders.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The open-file dialog's buffer: 259 characters and the terminating NUL.
constexpr std::size_t kDialogPathLimit = 260;

// Buffers from this size on are aligned to, and advised onto, transparent huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// One write(2) is kept well below the kernel's per-call cap so huge pieces go out in a loop.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

bool writeAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const std::size_t chunk = size < kMaxWriteChunk ? size : kMaxWriteChunk;
    const ssize_t written = ::write(fd, bytes, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that makes no progress on a file would loop for ever.
    if (written == 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool stdoutIsTerminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return terminal;
}

void writeError(std::string_view text) {
  writeAll(STDERR_FILENO, text.data(), text.size());
}

// Reads one line through stdio, so that readChar continues right after it. Keeps at most limit
// bytes but consumes the whole line. false at end of input before any byte.
bool readLine(std::string& line, std::size_t limit, bool& tooLong) {
  line.clear();
  tooLong = false;
  bool any = false;
  for (;;) {
    const int c = std::getchar();
    if (c == EOF) return any;
    any = true;
    if (c == '\n') break;
    if (line.size() < limit) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
  if (!tooLong && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool isRegularFile(const std::string& path) {
  // A NUL inside the line cannot be part of a file name.
  if (path.find('\0') != std::string::npos) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// What a fatal signal must undo before it ends the process, kept where its handler can reach it
// without allocating: the terminal settings in force before the pause's raw mode, and the
// temporary output files, each named within the folder that its fd holds. texbatch writes on
// several threads at once, so each write in progress has a slot of its own.
struct termios savedTerminal {};
volatile sig_atomic_t terminalSaved = 0;
constexpr std::size_t kTemporaryNameSize = 64;
struct Temporary {
  char name[kTemporaryNameSize];
  volatile sig_atomic_t folder = -1;
  std::atomic<int> state{0};  // kFree, kTaken, kArmed
};
constexpr int kFree = 0, kTaken = 1, kArmed = 2;
// More writes at once than slots still work; a fatal signal then may leave their files behind.
constexpr std::size_t kTemporarySlots = 64;
Temporary temporaries[kTemporarySlots];
std::atomic<unsigned> temporarySerial{0};

// Ends the process by the signal that came, as it would have ended without the handler, but
// without leaving a half-written hidden file in the user's folder or a shell without echo.
void undoAndDie(int signo) {
  for (Temporary& temporary : temporaries) {
    if (temporary.state.load() == kArmed) ::unlinkat(temporary.folder, temporary.name, 0);
  }
  if (terminalSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  ::signal(signo, SIG_DFL);
  ::raise(signo);
}

constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

struct SignalGuard {
  struct sigaction previous[std::size(kFatalSignals)];
  bool installed[std::size(kFatalSignals)];
};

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

// The guard over writes in progress, installed by the first of the writes that run at once and
// removed by the last: a write that ended must not take the handler from one still running.
std::mutex writeGuardLock;
int writesGuarded = 0;
SignalGuard writeGuard{};

void holdWriteGuard() {
  const std::lock_guard<std::mutex> hold(writeGuardLock);
  if (writesGuarded++ == 0) installSignalGuard(writeGuard);
}

void releaseWriteGuard() {
  const std::lock_guard<std::mutex> hold(writeGuardLock);
  if (--writesGuarded == 0) removeSignalGuard(writeGuard);
}

// The fatal signals held back while the handler's record changes.
struct FatalSignalsBlocked {
  FatalSignalsBlocked() {
    sigset_t fatal;
    sigemptyset(&fatal);
    for (const int signo : kFatalSignals) sigaddset(&fatal, signo);
    ::sigprocmask(SIG_BLOCK, &fatal, &previous);
  }
  ~FatalSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }
  FatalSignalsBlocked(const FatalSignalsBlocked&) = delete;
  FatalSignalsBlocked& operator=(const FatalSignalsBlocked&) = delete;

  sigset_t previous;
};

// One key straight from the terminal in raw mode. Bytes stdio buffered earlier are not a key
// press, so fd 0 is read directly.
void waitForKeyOnTerminal() {
  struct termios original {};
  if (::tcgetattr(STDIN_FILENO, &original) != 0) {
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    return;
  }
  struct termios raw = original;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  savedTerminal = original;
  terminalSaved = 1;
  SignalGuard guard{};
  installSignalGuard(guard);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // Keys such as the arrows send several bytes; the rest must not reach the shell afterwards.
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    while (::tcsetattr(STDIN_FILENO, TCSANOW, &original) != 0 && errno == EINTR) {
    }
  }
  removeSignalGuard(guard);
  terminalSaved = 0;
}

bool writeZeros(int fd, std::uint64_t count) {
  static const char kZeros[64 * 1024] = {};
  while (count > 0) {
    const std::size_t chunk =
        count < sizeof kZeros ? static_cast<std::size_t>(count) : sizeof kZeros;
    if (!writeAll(fd, kZeros, chunk)) return false;
    count -= chunk;
  }
  return true;
}

// A made piece in the parts its maker gives; a part that is empty or runs past the piece's
// length fails the write.
bool writeMade(int fd, const MadeBytes& made) {
  for (std::uint64_t at = 0; at < made.length;) {
    const std::span<const std::uint8_t> part = made.part(made.context, at);
    if (part.empty() || part.size() > made.length - at || !writeAll(fd, part.data(), part.size())) {
      return false;
    }
    at += part.size();
  }
  return true;
}

// Bytes of a file mapping go out a window at a time: each window's pages are mapped in one call
// before its write, which costs far less than a fault per page, and dropped after it, so that
// resident memory stays at one window. Only the kernel reads them, so a file cut short
// meanwhile fails the write instead of raising SIGBUS.
constexpr std::size_t kMappedWindow = std::size_t{16} << 20;

bool writeMapped(int fd, std::span<const std::uint8_t> bytes) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t chunk = std::min(kMappedWindow, bytes.size() - at);
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data() + at) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(bytes.data() + at + chunk);
    void* const window = reinterpret_cast<void*>(start);
    ::madvise(window, end - start, MADV_POPULATE_READ);
    const bool ok = writeAll(fd, bytes.data() + at, chunk);
    ::madvise(window, end - start, MADV_DONTNEED);
    if (!ok) return false;
    at += chunk;
  }
  return true;
}

bool writePieces(int fd, std::span<const Piece> pieces) {
  for (const Piece& piece : pieces) {
    const bool ok = piece.mapped ? writeMapped(fd, piece.bytes)
                                 : writeAll(fd, piece.bytes.data(), piece.bytes.size());
    if (!ok || (piece.made.part != nullptr && !writeMade(fd, piece.made)) ||
        !writeZeros(fd, piece.zeros)) {
      return false;
    }
  }
  return true;
}

// Reads until count bytes are in or the input ends; a read error ends it as the end would, so a
// failing device gives zeros as a short file does. Returns the bytes read.
std::size_t readFully(int fd, std::uint8_t* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, into + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// A stream's bytes up to its end or limit, grown a chunk at a time: its length is not known.
bool readStream(InputFile& file, std::uint64_t limit, InputBytes& bytes) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::vector<std::uint8_t> data = std::move(file.consumed);
  const int fd = static_cast<int>(file.handle);
  bool ended = data.size() >= limit;
  while (!ended) {
    const std::size_t start = data.size();
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, limit - start));
    try {
      data.resize(start + want);
    } catch (const std::exception&) {
      return false;
    }
    const std::size_t got = readFully(fd, data.data() + start, want);
    data.resize(start + got);
    ended = got < want || data.size() >= limit;
  }
  bytes.streamed = std::move(data);
  bytes.bytes = bytes.streamed;
  return true;
}

// Where the output goes: the path, or the file a link at it names.
struct Target {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
};

bool findTarget(const std::string& path, Target& target) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  target.path = path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISLNK(info.st_mode)) {
    // The new file replaces the file the link names, and the link stays; a dangling link fails.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (resolved == nullptr || ::stat(resolved.get(), &info) != 0) return false;
    target.path = resolved.get();
  }
  if (S_ISDIR(info.st_mode)) return false;
  target.exists = true;
  target.mode = info.st_mode;
  return true;
}

// The folder the output goes into, for creating the temporary file beside the target, renaming
// it and flushing the folder's entry.
int openFolder(const Target& target) {
  const std::size_t slash = target.path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : target.path.substr(0, slash);
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A new file in the target's folder, so that the rename that puts it in place stays on one file
// system. Its permissions start from the umask, as any new file's. From its creation on, a fatal
// signal removes it.
int createTemporary(int folder, Temporary& local, Temporary*& slot) {
  slot = &local;
  for (Temporary& candidate : temporaries) {
    int expected = kFree;
    if (candidate.state.compare_exchange_strong(expected, kTaken)) {
      slot = &candidate;
      break;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const FatalSignalsBlocked blocked;
    std::snprintf(slot->name, sizeof slot->name, ".tex-%ld-%u.tmp", static_cast<long>(::getpid()),
                  temporarySerial++);
    const int fd = ::openat(folder, slot->name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 && slot != &local) {
      slot->folder = folder;
      slot->state = kArmed;
    }
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Removes the temporary file unless it was renamed into place; a signal no longer touches it,
// and its slot is free again.
void dropTemporary(int folder, Temporary& slot, bool created, bool renamed) {
  const FatalSignalsBlocked blocked;
  if (created && !renamed) ::unlinkat(folder, slot.name, 0);
  slot.state = kFree;
}

// Writes the pieces into the temporary file. A file that is replaced gets the old one's
// permission bits, and its data reach the disk before the rename: otherwise a crash soon after
// could leave the target empty, the old file and the new one both lost.
bool writeTemporary(int fd, const Target& target, std::span<const Piece> pieces) {
  bool ok = writePieces(fd, pieces);
  if (ok && target.exists) ok = ::fchmod(fd, target.mode & 07777) == 0 && ::fdatasync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool replaceTarget(const Target& target, std::span<const Piece> pieces) {
  const int folder = openFolder(target);
  if (folder < 0) return false;
  holdWriteGuard();
  Temporary local;
  Temporary* slot = nullptr;
  const int fd = createTemporary(folder, local, slot);
  bool ok = fd >= 0 && writeTemporary(fd, target, pieces);
  if (ok) ok = ::renameat(folder, slot->name, AT_FDCWD, target.path.c_str()) == 0;
  dropTemporary(folder, *slot, fd >= 0, ok);
  releaseWriteGuard();
  // The rename itself reaches the disk with the folder. The new file is in place by now either
  // way, so a failure here cannot be reported as a failed write.
  if (ok && target.exists) ::fsync(folder);
  ::close(folder);
  return ok;
}

}  // namespace

void writeConsole(std::string_view bytes) {
  // Anything a caller put through stdio must come out before these bytes.
  std::fflush(stdout);
  if (!stdoutIsTerminal()) {
    writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
    return;
  }
  static constexpr char kShade[] = "\xE2\x96\x91";
  std::string shown;
  shown.reserve(bytes.size() < 4096 ? bytes.size() * 3 : 4096 * 3);
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) == 0xB0) {
      shown.append(kShade, 3);
    } else {
      shown.push_back(c);
    }
    if (shown.size() >= 4096) {
      writeAll(STDOUT_FILENO, shown.data(), shown.size());
      shown.clear();
    }
  }
  writeAll(STDOUT_FILENO, shown.data(), shown.size());
}

std::vector<std::string> commandLine(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

std::size_t characterStart(std::string_view path, std::size_t count) {
  return path.size() < count ? std::string_view::npos : path.size() - count;
}

int readChar() {
  const int c = std::getchar();
  return c == EOF ? -1 : c;
}

bool chooseFile(const FileFilter& filter, std::string& path) {
  std::string prompt = "Open file [";
  prompt.append(filter.description);
  prompt.append("]: ");
  std::string line;
  for (;;) {
    writeError(prompt);
    bool tooLong = false;
    if (!readLine(line, kDialogPathLimit, tooLong)) {
      writeError("\n");
      return false;
    }
    if (line.empty() || tooLong || line.size() >= kDialogPathLimit) return false;
    if (isRegularFile(line)) {
      path = line;
      return true;
    }
    struct stat info {};
    const bool isDirectory = line.find('\0') == std::string::npos &&
                             ::stat(line.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    writeError(isDirectory ? "Not a file: " : "File not found: ");
    writeError(line);
    writeError("\n");
  }
}

void pause() {
  writeConsole("Press any key to continue . . . ");
  if (::isatty(STDIN_FILENO) == 1) {
    waitForKeyOnTerminal();
  } else {
    std::getchar();
  }
  writeConsole("\n");
}

void closeInput(InputFile& file) {
  if (file.handle >= 0) ::close(static_cast<int>(file.handle));
  file.handle = -1;
}

bool openInput(const std::string& path, InputFile& file) {
  closeInput(file);
  if (path.find('\0') != std::string::npos) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }
  file.handle = fd;
  file.regular = S_ISREG(info.st_mode);
  file.size = file.regular ? static_cast<std::uint64_t>(info.st_size) : 0;
  file.consumed.clear();
  return true;
}

void readHead(InputFile& file, std::span<std::uint8_t> head) {
  std::fill(head.begin(), head.end(), std::uint8_t{0});
  if (file.handle < 0) return;
  const int fd = static_cast<int>(file.handle);
  if (file.regular) {
    std::size_t got = 0;
    while (got < head.size()) {
      const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return;
  }
  if (file.consumed.size() < head.size()) {
    const std::size_t start = file.consumed.size();
    file.consumed.resize(head.size());
    file.consumed.resize(start + readFully(fd, file.consumed.data() + start, head.size() - start));
  }
  std::copy_n(file.consumed.begin(), std::min(head.size(), file.consumed.size()), head.begin());
}

void ReleaseMapping::operator()(const std::uint8_t* bytes) const {
  ::munmap(const_cast<std::uint8_t*>(bytes), size);
}

bool readInput(InputFile& file, std::uint64_t limit, bool copyOnly, InputBytes& bytes) {
  bytes = {};
  if (file.handle < 0) return true;
  if (!file.regular) {
    const bool ok = readStream(file, limit, bytes);
    closeInput(file);
    return ok;
  }
  const int fd = static_cast<int>(file.handle);
  const std::uint64_t wanted = std::min(file.size, limit);
  if (wanted > SIZE_MAX) {
    closeInput(file);
    return false;
  }
  const auto size = static_cast<std::size_t>(wanted);
  if (copyOnly && size > 0) {
    // The mapping outlives the descriptor; only write(2) in writeFile reads it.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped != MAP_FAILED) {
      bytes.mapping = {static_cast<const std::uint8_t*>(mapped), ReleaseMapping{size}};
      bytes.bytes = {bytes.mapping.get(), size};
      closeInput(file);
      return true;
    }
  }
  bytes.memory.reset(allocateBytes(size));
  if (bytes.memory == nullptr) {
    closeInput(file);
    return false;
  }
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, bytes.memory.get() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.bytes = {bytes.memory.get(), got};
  closeInput(file);
  return true;
}

bool writeFile(const std::string& path, std::span<const Piece> pieces) {
  // Past a file-size limit a write then fails with EFBIG and takes the failure path, instead of
  // SIGXFSZ ending the process with the temporary file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
  Target target;
  if (!findTarget(path, target)) return false;
  // A device or a pipe at the name is written in place: it cannot be replaced, only fed.
  if (target.exists && !S_ISREG(target.mode)) {
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = writePieces(fd, pieces);
    return ::close(fd) == 0 && ok;
  }
  // The rename needs only the folder's permission; a file the user may not write is refused as
  // opening it for writing would be. Root keeps its rights, as with open.
  if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return false;
  }
  return replaceTarget(target, pieces);
}

std::uint8_t* allocateBytes(std::size_t size) {
  if (size < kHugePage) return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (size > SIZE_MAX - kHugePage) return nullptr;
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* bytes = std::aligned_alloc(kHugePage, rounded);
  if (bytes != nullptr) ::madvise(bytes, rounded, MADV_HUGEPAGE);
  return static_cast<std::uint8_t*>(bytes);
}

void releaseBytes(std::uint8_t* bytes) {
  std::free(bytes);
}

// Each write keeps its temporary name in a slot of its own, which the signal guard covers.
bool writesConcurrently() {
  return true;
}

bool errorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

bool ownsConsole() {
  return false;
}

PathKind kindOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return PathKind::none;
  if (S_ISREG(info.st_mode)) return PathKind::file;
  return S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::other;
}

bool listFolder(const std::string& path, std::vector<FolderEntry>& entries, std::string& error) {
  entries.clear();
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (folder == nullptr) {
    error = std::generic_category().message(errno);
    return false;
  }
  const int fd = ::dirfd(folder.get());
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry found{std::string(name)};
    found.file = entry->d_type == DT_REG;
    found.folder = entry->d_type == DT_DIR;
    // A link, or a file system that gives no type: asked of the entry itself. A link is taken
    // for the file it leads to, but never walked into.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat own {};
      const bool link =
          entry->d_type == DT_LNK ||
          (::fstatat(fd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode));
      struct stat target {};
      if (::fstatat(fd, entry->d_name, &target, 0) == 0) {
        found.file = S_ISREG(target.st_mode);
        found.folder = !link && S_ISDIR(target.st_mode);
      }
    }
    entries.push_back(std::move(found));
  }
  if (errno != 0) {
    error = std::generic_category().message(errno);
    return false;
  }
  return true;
}

std::string foldCase(std::string_view path) {
  return std::string(path);
}

bool expandsWildcards() {
  return false;
}

}  // namespace platform
