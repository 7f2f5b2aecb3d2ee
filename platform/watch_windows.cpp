// Watching on Windows: ReadDirectoryChangesW on each folder, its subtree included when
// recursive, in overlapped mode so that one wait covers every folder and the stop. The stop is
// the console's control handler setting an event.

// windows.h would otherwise define min and max as macros over std::min and std::max.
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/files_system.h"
#include "platform/paths_windows.h"
#include "platform/stop_windows.h"
#include "platform/watch.h"

namespace platform {

struct WatchState {
  struct Folder {
    std::string path;   // as given
    std::wstring wide;  // as the system opens it
    bool recursive = false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE done = nullptr;  // set when a read of changes completes
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer;  // DWORD-aligned, as the call needs
    bool reading = false;
  };
  // Each folder stays where it is: the system writes into its buffer and overlapped record.
  std::vector<std::unique_ptr<Folder>> folders;

  WatchState() = default;
  WatchState(const WatchState&) = delete;
  WatchState& operator=(const WatchState&) = delete;
  ~WatchState() {
    for (const std::unique_ptr<Folder>& folder : folders) {
      if (folder->reading) {
        ::CancelIoEx(folder->handle, &folder->overlapped);
        DWORD ignored = 0;
        ::GetOverlappedResult(folder->handle, &folder->overlapped, &ignored, TRUE);
      }
      if (folder->handle != INVALID_HANDLE_VALUE) ::CloseHandle(folder->handle);
      if (folder->done != nullptr) ::CloseHandle(folder->done);
    }
  }
};

namespace {

constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
// The most a read of changes takes over a network.
constexpr DWORD kBufferBytes = 64 * 1024;
// The fixed part of a FILE_NOTIFY_INFORMATION record, before its name.
constexpr std::size_t kRecordHead = 3 * sizeof(DWORD);
// How long a console that is being closed waits for the program to end itself; Windows ends
// the process after about five seconds whatever the handler does.
constexpr DWORD kClosingWait = 10000;

HANDLE stopEvent = nullptr;

// The stop is the one of platform/stop.h, which every write heeds; the event wakes the wait.
BOOL WINAPI onControl(DWORD kind) {
  detail::noteStop();
  ::SetEvent(stopEvent);
  // The process ends as soon as the handler returns from these.
  if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT) {
    ::Sleep(kClosingWait);
  }
  return TRUE;
}

bool startReading(WatchState::Folder& folder) {
  folder.reading = ::ReadDirectoryChangesW(folder.handle, folder.buffer.data(), kBufferBytes,
                                           folder.recursive ? TRUE : FALSE, kChanges, nullptr,
                                           &folder.overlapped, nullptr) != 0;
  return folder.reading;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') || folder.ends_with('\\') ? folder + name : folder + "\\" + name;
}

bool isFolder(const std::wstring& wide) {
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The records of one completed read; none (an empty read) when the system's buffer ran over.
void takeChanges(const WatchState::Folder& folder, DWORD got, std::vector<WatchEvent>& events) {
  if (got == 0) {
    events.push_back({Change::lost, {}});
    return;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(folder.buffer.data());
  for (std::size_t at = 0; at + kRecordHead <= got;) {
    DWORD head[3] = {};  // the offset of the next record, the action, the name's bytes
    std::memcpy(head, bytes + at, kRecordHead);
    const std::size_t nameBytes = std::min<std::size_t>(head[2], got - at - kRecordHead);
    std::wstring name(nameBytes / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), bytes + at + kRecordHead, name.size() * sizeof(wchar_t));
    const std::wstring wide = folder.wide + L"\\" + name;
    const std::string path = joined(folder.path, detail::narrow(name.c_str()));
    switch (head[1]) {
      case FILE_ACTION_ADDED:
      case FILE_ACTION_RENAMED_NEW_NAME:
        if (!isFolder(wide))
          events.push_back({Change::written, path});
        else if (folder.recursive)
          events.push_back({Change::folderAdded, path});
        break;
      case FILE_ACTION_MODIFIED:
        if (!isFolder(wide)) events.push_back({Change::written, path});
        break;
      default:
        break;
    }
    if (head[0] == 0) break;
    at += head[0];
  }
}

}  // namespace

void EndWatch::operator()(WatchState* state) const {
  const std::unique_ptr<WatchState> owned(state);
}

// One wait takes at most MAXIMUM_WAIT_OBJECTS handles, the stop's among them.
static_assert(MAXIMUM_WAIT_OBJECTS - 1 == 63);
const std::string_view kWatchLimit = "63 folders";

Watch openWatch(std::span<const WatchedFolder> folders, WatchError& error) {
  Watch watch(std::make_unique<WatchState>().release());
  // One wait takes at most 64 handles, the stop's among them.
  if (folders.size() >= MAXIMUM_WAIT_OBJECTS) {
    error = {{}, {FileFault::watchLimit, ERROR_TOO_MANY_OPEN_FILES}};
    return nullptr;
  }
  for (const WatchedFolder& named : folders) {
    auto folder = std::make_unique<WatchState::Folder>();
    folder->path = named.path;
    folder->recursive = named.recursive;
    folder->buffer.resize(kBufferBytes / sizeof(DWORD));
    if (!detail::systemPath(named.path, folder->wide)) {
      error = {named.path, detail::systemError(ERROR_INVALID_NAME)};
      return nullptr;
    }
    folder->handle =
        ::CreateFileW(folder->wide.c_str(), FILE_LIST_DIRECTORY,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    folder->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    folder->overlapped.hEvent = folder->done;
    const bool opened = folder->handle != INVALID_HANDLE_VALUE && folder->done != nullptr;
    const DWORD openError = ::GetLastError();
    watch->folders.push_back(std::move(folder));
    if (!opened || !startReading(*watch->folders.back())) {
      error = {named.path, detail::systemError(opened ? ::GetLastError() : openError)};
      return nullptr;
    }
  }
  return watch;
}

Wait waitForEvents(WatchState& watch, std::chrono::milliseconds timeout,
                   std::vector<WatchEvent>& events) {
  if (stopRequested()) return Wait::stopped;
  std::vector<HANDLE> handles;
  if (stopEvent != nullptr) handles.push_back(stopEvent);
  for (const std::unique_ptr<WatchState::Folder>& folder : watch.folders) {
    if (folder->reading) handles.push_back(folder->done);
  }
  if (handles.empty()) return Wait::failed;
  const DWORD limit = timeout.count() < 0
                          ? INFINITE
                          : static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
  const DWORD woke =
      ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, limit);
  if (stopRequested()) return Wait::stopped;
  if (woke == WAIT_TIMEOUT) return Wait::timeout;
  if (woke == WAIT_FAILED) return Wait::failed;
  // Every read that completed, not only the first: one wait may find several.
  const std::size_t before = events.size();
  for (const std::unique_ptr<WatchState::Folder>& folder : watch.folders) {
    if (!folder->reading) continue;
    DWORD got = 0;
    if (!::GetOverlappedResult(folder->handle, &folder->overlapped, &got, FALSE)) {
      if (::GetLastError() == ERROR_IO_INCOMPLETE) continue;
      // The folder went away or its handle broke: a watch no call mends.
      folder->reading = false;
      return Wait::failed;
    }
    folder->reading = false;
    takeChanges(*folder, got, events);
    if (!startReading(*folder)) return Wait::failed;
  }
  return events.size() > before ? Wait::events : Wait::timeout;
}

std::optional<FileStamp> stampOf(const std::string& path) {
  std::wstring wide;
  if (!detail::systemPath(path, wide)) return std::nullopt;
  // Opened for no access at all, so that a file another program holds open is still asked.
  const HANDLE file =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO times{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0 &&
                     ::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times) != 0;
  ::CloseHandle(file);
  if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return FileStamp{std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow,
                   times.LastWriteTime.QuadPart, times.ChangeTime.QuadPart,
                   std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

void catchStop() {
  if (stopEvent != nullptr) return;
  stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(onControl, TRUE);
}

namespace detail {

bool stopIsCaught() {
  return stopEvent != nullptr;
}

}  // namespace detail

}  // namespace platform
