// Files on Linux: descriptors read with pread and mapped when only copied, and written by the
// calls the shared file code stands on (the outputs themselves: writes_linux.cpp).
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

#include "platform/errors_linux.h"
#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/mapped.h"

namespace platform {
namespace {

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

FileError lastError() {
  return detail::errnoError(errno);
}

int fdOf(std::intptr_t handle) {
  return static_cast<int>(handle);
}

}  // namespace

namespace detail {

FileError errnoError(int code) {
  return errorOf(static_cast<std::uint32_t>(code), kFaults);
}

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
  if (path.find('\0') != std::string::npos) return detail::errnoError(ENOENT);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastError();
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const FileError error = S_ISDIR(info.st_mode) ? detail::errnoError(EISDIR) : lastError();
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

}  // namespace platform
