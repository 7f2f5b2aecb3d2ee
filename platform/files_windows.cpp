// Files on Windows: handles opened by their wide, long-form paths and read into memory (a
// mapping would keep the file from being replaced); outputs made as temporary files beside their
// target, which the console's control handler deletes, then moved into place.

// windows.h would otherwise define min and max as macros over std::min and std::max.
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/folders.h"
#include "platform/mapped.h"
#include "platform/paths_windows.h"
#include "platform/stop_windows.h"

namespace platform {
namespace {

using detail::stopIsCaught;
using detail::systemForm;
using detail::systemPath;

// The faults the messages tell apart, by the system's codes for them.
constexpr detail::CodeFault kFaults[] = {
    {ERROR_FILE_NOT_FOUND, FileFault::notFound},
    {ERROR_PATH_NOT_FOUND, FileFault::notFound},
    {ERROR_INVALID_DRIVE, FileFault::notFound},
    {ERROR_BAD_NETPATH, FileFault::notFound},
    {ERROR_BAD_NET_NAME, FileFault::notFound},
    {ERROR_INVALID_NAME, FileFault::notFound},
    {ERROR_NO_UNICODE_TRANSLATION, FileFault::notFound},
    {ERROR_ACCESS_DENIED, FileFault::permissionDenied},
    {ERROR_WRITE_PROTECT, FileFault::readOnlyFileSystem},
    {ERROR_DISK_FULL, FileFault::noSpace},
    {ERROR_HANDLE_DISK_FULL, FileFault::noSpace},
    {ERROR_SHARING_VIOLATION, FileFault::inUse},
    {ERROR_LOCK_VIOLATION, FileFault::inUse},
    {ERROR_USER_MAPPED_FILE, FileFault::inUse},
    {ERROR_FILENAME_EXCED_RANGE, FileFault::pathTooLong},
    {ERROR_FILE_EXISTS, FileFault::exists},
    {ERROR_ALREADY_EXISTS, FileFault::exists},
    {ERROR_FILE_TOO_LARGE, FileFault::fileTooLarge},
    {ERROR_DIRECTORY, FileFault::isFolder},
    {ERROR_NOT_ENOUGH_MEMORY, FileFault::noMemory},
    {ERROR_OUTOFMEMORY, FileFault::noMemory},
};

FileError systemError(DWORD code) {
  return detail::errorOf(static_cast<std::uint32_t>(code), kFaults);
}

FileError lastError() {
  return systemError(::GetLastError());
}

// A path the program could not put in the system's form: not UTF-8, or not made whole.
FileError pathError(const std::string& path) {
  std::wstring wide;
  return detail::widen(path, wide) ? FileError{FileFault::pathTooLong, ERROR_FILENAME_EXCED_RANGE}
                                   : systemError(ERROR_INVALID_NAME);
}

HANDLE handleOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

bool rewind(HANDLE file) {
  LARGE_INTEGER start{};
  return ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

// The folder part of a path, separator included; a drive-relative "C:name" keeps its "C:".
std::wstring folderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"/\\");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return std::wstring();
}

// The temporary files being written, for the console's control handler: Ctrl-C, Ctrl-Break or
// closing the console window ends the process on another thread, and must leave none behind.
// Each write in progress has a slot of its own, so that writes may run on several threads at
// once. A write holds the lock shared while it makes its file and while it closes it and moves
// it into place; the handler takes it exclusively, and so sees each file either still to come,
// being written, or in its place.
struct Temporary {
  std::atomic<bool> taken{false};
  HANDLE file = INVALID_HANDLE_VALUE;  // changed only with the lock held
};
// More writes at once than slots still work; Ctrl-C then may leave their files behind.
constexpr std::size_t kTemporarySlots = kConcurrentWrites;
Temporary temporaries[kTemporarySlots];
SRWLOCK temporariesLock = SRWLOCK_INIT;
std::atomic<unsigned> temporarySerial{0};

Temporary* takeTemporary(Temporary& local) {
  for (Temporary& candidate : temporaries) {
    bool expected = false;
    if (candidate.taken.compare_exchange_strong(expected, true)) return &candidate;
  }
  return &local;
}

// Marks every temporary file for deletion, which the system carries out when the process's
// handles close, and ends the process at once, as the default handler would. The lock is never
// given back: no write may make a file or move one into place while the process ends. With no
// file being written the default handler ends the process.
BOOL WINAPI endWithoutTemporaries(DWORD) {
  // A program that catches the stop itself (platform/watch.h) ends in its own time; every write
  // heeds the stop before it makes its file and before it puts it in place.
  if (stopIsCaught()) return FALSE;
  ::AcquireSRWLockExclusive(&temporariesLock);
  bool any = false;
  for (Temporary& temporary : temporaries) {
    if (temporary.file == INVALID_HANDLE_VALUE) continue;
    FILE_DISPOSITION_INFO dispose = {};
    dispose.DeleteFile = TRUE;
    ::SetFileInformationByHandle(temporary.file, FileDispositionInfo, &dispose, sizeof dispose);
    any = true;
  }
  if (!any) return FALSE;
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// A new file in the target's folder, so that the move that puts it in place stays on one volume.
// Its name is longer than the target's and may need the long form where the target did not. It
// is opened with delete access, through which the control handler can remove it.
FileError createTemporary(const std::wstring& target, Temporary& slot, std::wstring& temporary) {
  static const bool handled = ::SetConsoleCtrlHandler(endWithoutTemporaries, TRUE) != 0;
  (void)handled;
  const std::wstring folder = folderOf(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folder + L".tex-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(temporarySerial++) + L".tmp";
    if (!systemForm(temporary)) return {FileFault::pathTooLong, ERROR_FILENAME_EXCED_RANGE};
    ::AcquireSRWLockShared(&temporariesLock);
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    slot.file = file;
    ::ReleaseSRWLockShared(&temporariesLock);
    if (file != INVALID_HANDLE_VALUE) return {};
    if (error != ERROR_FILE_EXISTS) return systemError(error);
  }
  return systemError(ERROR_FILE_EXISTS);
}

// Windows refuses to replace a file that another program has open: the game reading its
// textures, Explorer making a thumbnail, another texbatch exporting it. Such a reader holds it
// for a moment, so the move is tried again for a while before that is its failure. The stop on
// Ctrl-C waits for the tries, which hold the lock that keeps the temporary file's name known.
constexpr int kReplaceTries = 40;
constexpr DWORD kReplacePause = 50;  // ms between tries: 2 s in all

FileError moveIntoPlace(const std::wstring& temporary, const std::wstring& target, DWORD flags) {
  for (int tries = 1;; ++tries) {
    if (::MoveFileExW(temporary.c_str(), target.c_str(), flags)) return {};
    const DWORD code = ::GetLastError();
    const bool held = (flags & MOVEFILE_REPLACE_EXISTING) != 0 &&
                      (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION);
    if (!held || tries == kReplaceTries) return systemError(code);
    ::Sleep(kReplacePause);
  }
}

// Closes the temporary file and, when no fault came before, moves it over the target; a fault
// deletes it. A durable move (one that replaces a file, or one asked to be) goes to the disk before
// it returns, so that a crash soon after leaves the old file or the new one, never neither.
FileError finishTemporary(Temporary& slot, const std::wstring& temporary,
                          const std::wstring& target, bool durable, Existing existing,
                          FileError error) {
  ::AcquireSRWLockShared(&temporariesLock);
  if (!::CloseHandle(slot.file) && !error.failed()) error = lastError();
  slot.file = INVALID_HANDLE_VALUE;
  // Without replacing, the move refuses a file that another program put there meanwhile.
  const DWORD flags = (existing == Existing::replace ? MOVEFILE_REPLACE_EXISTING : 0) |
                      (durable ? MOVEFILE_WRITE_THROUGH : 0);
  if (!error.failed()) error = moveIntoPlace(temporary, target, flags);
  if (error.failed()) ::DeleteFileW(temporary.c_str());
  ::ReleaseSRWLockShared(&temporariesLock);
  return error;
}

// Writes the pieces into a temporary file and moves it over the target.
FileError replaceTarget(const std::wstring& target, bool durable, Existing existing,
                        std::span<const Piece> pieces) {
  Temporary local;
  Temporary& slot = *takeTemporary(local);
  std::wstring temporary;
  FileError error = createTemporary(target, slot, temporary);
  if (!error.failed()) {
    error = detail::writePieces(reinterpret_cast<std::intptr_t>(slot.file), pieces);
    // The data reach the disk before the move that makes them the target's, or a crash could
    // leave the name pointing at a file whose data were never written.
    if (!error.failed() && durable && !::FlushFileBuffers(slot.file)) error = lastError();
    error = finishTemporary(slot, temporary, target, durable, existing, error);
  }
  slot.taken = false;
  return error;
}

// Whether the user may write an existing target: its read-only attribute and its access list
// are both asked, by opening it for writing without changing it. A program that has it open
// without sharing it for writing (a reader) says nothing of the user's rights: the move that
// replaces it waits for that reader (moveIntoPlace).
FileError mayWrite(const std::wstring& target, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return {FileFault::readOnlyFile, ERROR_ACCESS_DENIED};
  }
  const HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    return code == ERROR_SHARING_VIOLATION ? FileError{} : systemError(code);
  }
  ::CloseHandle(file);
  return {};
}

}  // namespace

namespace detail {

FileError systemError(std::uint32_t code) {
  return platform::systemError(static_cast<DWORD>(code));
}

FileError writeSome(std::intptr_t handle, const std::uint8_t* bytes, std::size_t size,
                    std::size_t& written) {
  DWORD count = 0;
  if (!::WriteFile(handleOf(handle), bytes, static_cast<DWORD>(size), &count, nullptr)) {
    return lastError();
  }
  written = count;
  return {};
}

// A pipe whose writer closed reports ERROR_BROKEN_PIPE, which is its end.
FileError readSome(std::intptr_t handle, std::uint8_t* into, std::size_t size, std::size_t& got) {
  DWORD count = 0;
  const auto want = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
  if (!::ReadFile(handleOf(handle), into, want, &count, nullptr)) {
    got = 0;
    return ::GetLastError() == ERROR_BROKEN_PIPE ? FileError{} : lastError();
  }
  got = count;
  return {};
}

FileError readFromStart(std::intptr_t handle, std::uint8_t* into, std::size_t size,
                        std::size_t& got) {
  got = 0;
  // A file that cannot be put back to its start cannot be read; reading on from where it stands
  // would give other bytes as its first.
  if (!rewind(handleOf(handle))) return lastError();
  got = readFully(handle, {into, size});
  return {};
}

FileError readAt(std::intptr_t handle, std::uint64_t offset, std::uint8_t* into, std::size_t size,
                 std::size_t& got) {
  got = 0;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(handleOf(handle), at, nullptr, FILE_BEGIN)) return lastError();
  got = readFully(handle, {into, size});
  return {};
}

void populateWindow(const std::uint8_t*, std::size_t) {}
void dropWindow(const std::uint8_t*, std::size_t) {}

// A mapping would keep the file from being replaced, so every input is read into memory.
bool mapFromStart(std::intptr_t, std::size_t, InputBytes&) {
  return false;
}

bool mapForReading(std::intptr_t, std::size_t, InputBytes&) {
  return false;
}

FileError outOfMemory() {
  return systemError(ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace detail

std::optional<std::uint64_t> mappedInputShrankTo(const InputBytes&) {
  return std::nullopt;
}

std::string systemText(const FileError& error) {
  if (!error.failed() || error.code == 0) return std::string();
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error.code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return std::string();
  std::string said = detail::narrow(text);
  ::LocalFree(text);
  while (!said.empty() &&
         (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.')) {
    said.pop_back();
  }
  return said;
}

void closeInput(InputFile& file) {
  if (file.handle != -1) ::CloseHandle(handleOf(file.handle));
  file.handle = -1;
}

FileError openInput(const std::string& path, InputFile& file) {
  closeInput(file);
  std::wstring wide;
  if (!systemPath(path, wide)) return pathError(path);
  // Others may go on reading the file, and even replace it, while it is read here.
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastError();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  if (disk && !::GetFileInformationByHandle(handle, &info)) {
    const FileError error = lastError();
    ::CloseHandle(handle);
    return error;
  }
  if (disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(handle);
    return {FileFault::isFolder, ERROR_DIRECTORY};
  }
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  file.regular = disk;
  file.size = disk ? (std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow) : 0;
  file.consumed.clear();
  return {};
}

void ReleaseMapping::operator()(const std::uint8_t*) const {}

// Windows's writes keep nothing open from one to the next.
void endWrites() {}

namespace {

// A folder or a file opened for its final path, and held so that it cannot be renamed or
// deleted meanwhile (no FILE_SHARE_DELETE); links and junctions followed.
HANDLE holdPath(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether the final path lies in the folder's, compared as the file systems compare names.
bool liesIn(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (::CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                             static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  return path.size() == folder.size() || folder.back() == L'\\' || path[folder.size()] == L'\\';
}

FileError openRoot(OutputFolder& root, HANDLE& handle) {
  const std::lock_guard<std::mutex> hold(root.lock);
  if (root.handle == -1) {
    std::wstring wide;
    if (!systemPath(root.path, wide)) return pathError(root.path);
    if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) (void)makeFolders(root.path);
    const HANDLE opened = holdPath(wide);
    if (opened == INVALID_HANDLE_VALUE) return lastError();
    root.handle = reinterpret_cast<std::intptr_t>(opened);
  }
  handle = handleOf(root.handle);
  return {};
}

// The path whole: absolute, without "." and "..", in the long form and without a separator at
// its end; empty when the system cannot make it so.
std::wstring wholePath(const std::string& path) {
  std::wstring wide;
  if (!systemPath(path, wide)) return std::wstring();
  while (wide.size() > 7 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  return wide;
}

bool isReparsePoint(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Whether the held folder or file lies in the root by its final path, links resolved.
bool finallyIn(HANDLE held, HANDLE root) {
  return liesIn(detail::finalPathOf(held), detail::finalPathOf(root));
}

// A write kept inside a folder: the target's folder, made when missing, is held while the write
// goes on (no FILE_SHARE_DELETE: neither it nor a folder above it can be renamed or replaced
// meanwhile). Below the root its path must hold no link or junction; one that does, and a link
// at the target itself, is judged by where it finally leads.
FileError holdInside(OutputFolder& root, const std::string& path, const std::wstring& target,
                     HANDLE& folder) {
  HANDLE rootHandle = INVALID_HANDLE_VALUE;
  if (const FileError error = openRoot(root, rootHandle); error.failed()) return error;
  const std::size_t separator = path.find_last_of("\\/");
  const std::string folderPath = separator == std::string::npos ? "." : path.substr(0, separator);
  const std::wstring rootPath = wholePath(root.path);
  const std::wstring folderWhole = wholePath(folderPath.empty() ? "\\" : folderPath);
  if (rootPath.empty() || !liesIn(folderWhole, rootPath)) return {FileFault::outside, 0};
  (void)makeFolders(folderPath);  // one that cannot be made fails the hold below
  folder = holdPath(folderWhole);
  if (folder == INVALID_HANDLE_VALUE) return lastError();
  bool linked = false;
  for (std::size_t at = rootPath.size(); !linked && at < folderWhole.size();) {
    const std::size_t next = std::min(folderWhole.find(L'\\', at + 1), folderWhole.size());
    linked = isReparsePoint(folderWhole.substr(0, next));
    at = next;
  }
  if (linked && !finallyIn(folder, rootHandle)) return {FileFault::outside, 0};
  if (isReparsePoint(target)) {
    const HANDLE named = holdPath(target);
    const bool inside = named != INVALID_HANDLE_VALUE && finallyIn(named, rootHandle);
    if (named != INVALID_HANDLE_VALUE) ::CloseHandle(named);
    if (!inside) return {FileFault::outside, 0};
  }
  return {};
}

FileError writeAt(const std::wstring& target, Existing existing, Durability durability,
                  std::span<const Piece> pieces) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
  if (replacing && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {FileFault::isFolder, ERROR_DIRECTORY};
  }
  if (replacing && existing == Existing::refuse) return {FileFault::exists, ERROR_FILE_EXISTS};
  if (replacing) {
    if (const FileError error = mayWrite(target, attributes); error.failed()) return error;
  }
  return replaceTarget(target, replacing || durability == Durability::always, existing, pieces);
}

}  // namespace

OutputFolder::~OutputFolder() {
  if (handle != -1) ::CloseHandle(handleOf(handle));
}

FileError writeFile(const std::string& path, std::span<const Piece> pieces, Existing existing,
                    Durability durability, OutputFolder* within) {
  std::wstring target;
  if (!systemPath(path, target)) return pathError(path);
  if (within == nullptr) return writeAt(target, existing, durability, pieces);
  HANDLE folder = INVALID_HANDLE_VALUE;
  FileError error = holdInside(*within, path, target, folder);
  if (!error.failed()) error = writeAt(target, existing, durability, pieces);
  if (folder != INVALID_HANDLE_VALUE) ::CloseHandle(folder);
  return error;
}

// Leftovers of killed runs are not looked for: the console's control handler deletes the files
// of a stopped run, and a killed one's stay.
void removeLeftovers(const std::string&, OutputFolder*) {}

// A new file's data are flushed by the system in its own time; NTFS keeps its folders whole.
FileError makeWritesDurable() {
  return {};
}

void startWritesEarly() {}

// NTFS keeps its folders in its journal: a folder's entries are as lasting as the moves that
// made them (MOVEFILE_WRITE_THROUGH).
void syncFolder(const std::string&) {}

}  // namespace platform
