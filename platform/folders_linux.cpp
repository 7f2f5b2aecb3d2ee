// The Linux side of folders.h: what a path names and what a folder holds, by stat(2) and
// readdir(3); names are bytes, so case is never folded.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/folders.h"
#include "platform/pathnames.h"

namespace platform {
namespace {

FileError errnoError(int code) {
  return detail::systemError(static_cast<std::uint32_t>(code));
}

}  // namespace

PathKind kindOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return PathKind::none;
  if (S_ISREG(info.st_mode)) return PathKind::file;
  return S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::other;
}

FileError makeFolders(const std::string& path) {
  if (kindOf(path) == PathKind::folder) return {};
  // Each folder on the way is made; one that exists already is passed, and the last check
  // judges, with the reason the last one that could not be made gives.
  int failed = ENOENT;
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    if (::mkdir(path.substr(0, end).c_str(), 0777) != 0 && errno != EEXIST) failed = errno;
    if (end == std::string::npos) break;
  }
  return kindOf(path) == PathKind::folder ? FileError{} : errnoError(failed);
}

FolderLock::~FolderLock() {
  if (handle >= 0) ::close(static_cast<int>(handle));
}

Locked lockFolder(const std::string& path, FolderLock& lock, FileError& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    if (fd >= 0) ::close(fd);
    if (code == EWOULDBLOCK) return Locked::busy;
    error = errnoError(code);
    return Locked::failed;
  }
  if (lock.handle >= 0) ::close(static_cast<int>(lock.handle));
  lock.handle = fd;
  return Locked::yes;
}

FileError listFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  entries.clear();
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (folder == nullptr) return errnoError(errno);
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
      found.link = link;
      struct stat target {};
      if (::fstatat(fd, entry->d_name, &target, 0) == 0) {
        found.file = S_ISREG(target.st_mode);
        found.folder = !link && S_ISDIR(target.st_mode);
      } else {
        // Naming nothing, or leading round to itself.
        found.dangling = link && (errno == ENOENT || errno == ELOOP);
      }
    }
    entries.push_back(std::move(found));
  }
  if (errno != 0) return errnoError(errno);
  return {};
}

LinkAt linkAt(const std::string& path) {
  LinkAt at;
  struct stat own {};
  if (path.empty() || ::lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) return at;
  at.link = true;
  struct stat target {};
  const bool reached = ::stat(path.c_str(), &target) == 0;
  at.dangling = !reached && errno == ENOENT;
  at.loop = !reached && errno == ELOOP;
  std::string said(PATH_MAX, '\0');
  const ssize_t length = ::readlink(path.c_str(), said.data(), said.size());
  if (length > 0) at.target = said.substr(0, static_cast<std::size_t>(length));
  return at;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

// A relative path from the current folder; empty when that cannot be had.
std::string fromHere(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  const std::unique_ptr<char, void (*)(void*)> here(::getcwd(nullptr, 0), std::free);
  return here == nullptr ? std::string() : std::string(here.get()) + "/" + path;
}

// The real path of an existing path, or nothing.
std::optional<std::string> resolvedExisting(const std::string& path) {
  const std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
  if (real == nullptr) return std::nullopt;
  return std::string(real.get());
}

}  // namespace

std::string fullPath(const std::string& path) {
  const std::string whole = fromHere(path);
  if (whole.empty()) return {};
  std::string full;
  for (const std::string_view name : namesOf(whole)) {
    if (name == "..") {
      full.resize(std::min(full.size(), full.find_last_of('/') == std::string::npos
                                            ? std::size_t{0}
                                            : full.find_last_of('/')));
    } else {
      full += '/';
      full += name;
    }
  }
  return full.empty() ? std::string("/") : full;
}

std::string realPath(const std::string& path) {
  const std::string whole = fromHere(path);
  if (whole.empty()) return {};
  const std::vector<std::string_view> names = namesOf(whole);
  // The longest start that exists is resolved by the system; the rest is joined to it by its
  // names, each ".." taking one off.
  for (std::size_t kept = names.size() + 1; kept-- > 0;) {
    std::string start = "/";
    for (std::size_t i = 0; i < kept; ++i) {
      if (i != 0) start += '/';
      start += names[i];
    }
    std::optional<std::string> real = resolvedExisting(start);
    if (!real) continue;
    for (std::size_t i = kept; i < names.size(); ++i) {
      if (names[i] == "..") {
        const std::size_t cut = real->find_last_of('/');
        real->resize(cut == 0 ? 1 : cut);
      } else {
        if (real->back() != '/') *real += '/';
        *real += names[i];
      }
    }
    return *real;
  }
  return {};
}

std::string asOpened(std::string_view path) {
  return std::string(path);
}

bool removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string foldCase(std::string_view path) {
  return std::string(path);
}

std::string_view separators() {
  return "/";
}

bool expandsWildcards() {
  return false;
}

}  // namespace platform
