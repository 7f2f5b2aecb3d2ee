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
#include "platform/pathnames.h"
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

namespace {

// A reparse point's data, as FSCTL_GET_REPARSE_POINT gives it: the tag, then for a symbolic
// link and a junction the offsets and lengths (in bytes) of two names in the buffer of names
// that follows, the substitute name and the print name; a symbolic link has a word of flags
// before that buffer.
constexpr std::size_t kReparseTag = 0;
constexpr std::size_t kPrintNameOffset = 12;
constexpr std::size_t kPrintNameLength = 14;
constexpr std::size_t kMountPointNames = 16;
constexpr std::size_t kSymbolicLinkNames = 20;
constexpr DWORD kTagSymbolicLink = 0xA000000C;         // IO_REPARSE_TAG_SYMLINK
constexpr DWORD kTagMountPoint = 0xA0000003;           // IO_REPARSE_TAG_MOUNT_POINT, a junction
constexpr DWORD kControlGetReparsePoint = 0x000900A8;  // FSCTL_GET_REPARSE_POINT
constexpr std::size_t kMostReparseData = 16 * 1024;    // MAXIMUM_REPARSE_DATA_BUFFER_SIZE

std::uint32_t readLittle(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// What a symbolic link or a junction says it leads to: its print name; empty for another kind.
std::string reparseTarget(const std::wstring& path) {
  const HANDLE link = ::CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (link == INVALID_HANDLE_VALUE) return {};
  std::vector<std::uint8_t> data(kMostReparseData);
  DWORD got = 0;
  const bool read = ::DeviceIoControl(link, kControlGetReparsePoint, nullptr, 0, data.data(),
                                      static_cast<DWORD>(data.size()), &got, nullptr) != 0;
  ::CloseHandle(link);
  if (!read || got < kSymbolicLinkNames) return {};
  const DWORD tag = readLittle(data, kReparseTag, 4);
  if (tag != kTagSymbolicLink && tag != kTagMountPoint) return {};
  const std::size_t names = tag == kTagSymbolicLink ? kSymbolicLinkNames : kMountPointNames;
  const std::size_t offset = names + readLittle(data, kPrintNameOffset, 2);
  const std::size_t length = readLittle(data, kPrintNameLength, 2);
  if (offset + length > got || length % 2 != 0) return {};
  std::wstring name(length / 2, L'\0');
  for (std::size_t i = 0; i < name.size(); ++i) {
    name[i] = static_cast<wchar_t>(readLittle(data, offset + 2 * i, 2));
  }
  return narrow(name.c_str());
}

// The volume and the file index of what the path names, links followed.
bool identityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  std::wstring wide;
  if (!systemPath(path, wide)) return false;
  const HANDLE file =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  return known;
}

// The final path of what an existing path names, links followed and its names in their own
// case, in the \\?\ form; nothing when it cannot be opened.
bool finalPath(const std::wstring& path, std::wstring& final) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  final = detail::finalPathOf(file);
  ::CloseHandle(file);
  return !final.empty();
}

// The path as a user reads it: C:\... and \\server\share\... rather than their \\?\ forms.
std::wstring withoutLongPrefix(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':') return path.substr(4);
  return path;
}

}  // namespace

LinkAt linkAt(const std::string& path) {
  LinkAt at;
  std::wstring wide;
  if (!systemPath(path, wide)) return at;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return at;
  }
  at.link = true;
  at.dangling = kindOf(path) == PathKind::none;
  at.target = reparseTarget(wide);
  return at;
}

bool sameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return identityOf(a, first) && identityOf(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

std::string realPath(const std::string& path) {
  std::wstring whole;
  if (!systemPath(path, whole)) return {};
  // The longest start of it that exists, resolved by the system; the rest after it as it is.
  const std::string narrowed = narrow(whole.c_str());
  std::wstring rootPart;
  if (!widen(narrowed.substr(0, rootLength(narrowed)), rootPart)) return {};
  const std::size_t root = rootPart.size();
  for (std::size_t end = whole.size(); root > 0 && end >= root;) {
    std::wstring final;
    if (finalPath(whole.substr(0, end), final)) {
      std::wstring_view rest = std::wstring_view(whole).substr(end);
      while (!rest.empty() && rest.front() == L'\\') rest.remove_prefix(1);
      if (!rest.empty() && final.back() != L'\\') final += L'\\';
      final += rest;
      return narrow(withoutLongPrefix(final).c_str());
    }
    if (end == root) break;
    // The next shorter start ends before the last separator; the root keeps its own (C:\).
    const std::size_t separator = whole.find_last_of(L'\\', end - 1);
    end = separator == std::wstring::npos || separator < root ? root : separator;
  }
  return narrow(withoutLongPrefix(whole).c_str());
}

std::string fullPath(const std::string& path) {
  std::wstring whole;
  if (!systemPath(path, whole)) return {};
  return narrow(withoutLongPrefix(whole).c_str());
}

std::string asOpened(std::string_view path) {
  if (path.starts_with("\\\\?\\")) return std::string(path);
  const std::string_view name = fileNameOf(path);
  const std::size_t kept = name.find_last_not_of(". ");
  // "." and "..", and names of dots alone, are the system's own.
  if (kept == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, path.size() - name.size() + kept + 1));
}

bool removeFile(const std::string& path) {
  std::wstring wide;
  if (!systemPath(path, wide)) return false;
  return ::DeleteFileW(wide.c_str()) != 0 || ::GetLastError() == ERROR_FILE_NOT_FOUND;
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

std::string_view separators() {
  return "\\/";
}

bool expandsWildcards() {
  return true;
}

}  // namespace platform
