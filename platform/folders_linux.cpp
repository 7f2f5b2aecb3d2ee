// The Linux side of folders.h: what a path names and what a folder holds, by stat(2) and
// readdir(3); names are bytes, so case is never folded.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/folders.h"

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

std::string foldCase(std::string_view path) {
  return std::string(path);
}

bool expandsWildcards() {
  return false;
}

}  // namespace platform
