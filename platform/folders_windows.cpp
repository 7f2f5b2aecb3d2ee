// The Windows side of folders.h: folders listed by FindFirstFileExW in the long form that files
// are opened by, and names folded to upper case as the file systems compare them.
// windows.h would otherwise define min and max as macros over std::min and std::max.
#define NOMINMAX
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/folders.h"
#include "platform/paths_windows.h"

namespace platform {

using detail::narrow;
using detail::systemForm;
using detail::systemPath;
using detail::widen;

namespace {

FileError systemError(DWORD code) {
  return detail::systemError(static_cast<std::uint32_t>(code));
}

// Whether a folder above path is a file, which the system reports as a path not found.
bool fileOnTheWay(const std::string& path) {
  for (std::size_t end = path.find_first_of("\\/", 1); end != std::string::npos;
       end = path.find_first_of("\\/", end + 1)) {
    const PathKind kind = kindOf(path.substr(0, end));
    if (kind == PathKind::file || kind == PathKind::other) return true;
  }
  return false;
}

}  // namespace

FileError makeFolders(const std::string& path) {
  if (kindOf(path) == PathKind::folder) return {};
  // Each folder on the way is made in the long form; a drive, a share or a folder that exists
  // already fails to be made, and only the last check judges, with the reason the last one that
  // could not be made gives.
  DWORD failed = ERROR_PATH_NOT_FOUND;
  for (std::size_t end = path.find_first_of("\\/", 1);; end = path.find_first_of("\\/", end + 1)) {
    std::wstring wide;
    if (!systemPath(path.substr(0, end), wide)) {
      failed = ERROR_INVALID_NAME;
    } else if (!::CreateDirectoryW(wide.c_str(), nullptr) &&
               ::GetLastError() != ERROR_ALREADY_EXISTS) {
      failed = ::GetLastError();
    }
    if (end == std::string::npos) break;
  }
  if (kindOf(path) == PathKind::folder) return {};
  if (failed == ERROR_PATH_NOT_FOUND && fileOnTheWay(path)) {
    return {FileFault::notFolder, ERROR_DIRECTORY};
  }
  return systemError(failed);
}

PathKind kindOf(const std::string& path) {
  // A device or a pipe is not asked: opening a pipe would take one of its instances.
  if (path.starts_with("\\\\.\\") || path.starts_with("//./")) return PathKind::other;
  std::wstring wide;
  if (!systemPath(path, wide)) return PathKind::none;
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::none;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link's own attributes are not those of what it leads to.
    const HANDLE target =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) return PathKind::none;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(target, &info) != 0;
    ::CloseHandle(target);
    if (!known) return PathKind::none;
    attributes = info.dwFileAttributes;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::folder;
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? PathKind::other : PathKind::file;
}

FileError listFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::wstring pattern;
  if (!widen(path, pattern)) return systemError(ERROR_INVALID_NAME);
  // "C:" alone is the current folder of drive C, and takes no separator before its pattern.
  if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') {
    pattern += L'\\';
  }
  pattern += L'*';
  if (!systemForm(pattern)) return systemError(::GetLastError());
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A drive's top folder has no "." to find when it is empty.
    if (code == ERROR_FILE_NOT_FOUND) return {};
    return systemError(code);
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entries.push_back({narrow(found.cFileName), !directory, directory && !link, false, link});
  } while (::FindNextFileW(find, &found));
  const DWORD code = ::GetLastError();
  ::FindClose(find);
  if (code != ERROR_NO_MORE_FILES) return systemError(code);
  return {};
}

FolderLock::~FolderLock() {
  if (handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// A hidden file in the folder, shared with no one and deleted when its handle closes.
Locked lockFolder(const std::string& path, FolderLock& lock, FileError& error) {
  std::wstring wide;
  if (!systemPath(path + "\\.texbatch-lock", wide)) {
    error = systemError(ERROR_INVALID_NAME);
    return Locked::failed;
  }
  const HANDLE file =
      ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION) return Locked::busy;
    error = systemError(code);
    return Locked::failed;
  }
  if (lock.handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(lock.handle));
  lock.handle = reinterpret_cast<std::intptr_t>(file);
  return Locked::yes;
}

std::string foldCase(std::string_view path) {
  std::wstring wide;
  if (!widen(std::string(path), wide)) return std::string(path);
  // The invariant locale's upper case is the ordinal one, as the file systems fold names; each
  // UTF-16 unit maps to one, so the length stays.
  std::wstring upper(wide.size(), L'\0');
  const int size = static_cast<int>(wide.size());
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, upper.data(),
                      size, nullptr, nullptr, 0) != size) {
    return std::string(path);
  }
  return narrow(upper.c_str());
}

bool expandsWildcards() {
  return true;
}

}  // namespace platform
