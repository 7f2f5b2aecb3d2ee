// The Windows side of launch.h: cmd.exe /d /s /c "COMMAND "PATH"...", started by CreateProcessW;
// the system's program for a file's type by ShellExecuteExW, from SHELL32 loaded when a file is
// first opened so, so that every other run starts without it.
#define NOMINMAX
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/launch.h"
#include "platform/paths_windows.h"

namespace platform {
namespace {

using detail::widen;

std::string systemMessage(DWORD code) {
  const std::string said = systemText({FileFault::other, static_cast<std::uint32_t>(code)});
  return said.empty() ? "system error " + std::to_string(code) : said;
}

// cmd /s takes off the outer quotes and runs the rest as typed; each path is quoted (a path holds
// no quote on Windows).
bool commandLine(const std::string& command, std::span<const std::string> paths,
                 std::wstring& line) {
  std::string text = "cmd.exe /d /s /c \"" + command;
  for (const std::string& path : paths) text += " \"" + path + "\"";
  text += "\"";
  return widen(text, line);
}

// A handle the started program inherits: a copy of one of this program's, or the null device.
HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

HANDLE nullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                       0, nullptr);
}

// The program's exit status once it ends; -1 when it cannot be had.
int waitFor(HANDLE process) {
  DWORD status = 0;
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process, &status)) {
    status = static_cast<DWORD>(-1);
  }
  ::CloseHandle(process);
  return static_cast<int>(status);
}

// Starts the command line; detached: with no console of its own and the null device for its
// input and output. The process's handle, or nullptr with why in problem.
HANDLE start(const std::string& command, std::span<const std::string> paths, bool detached,
             std::string& problem) {
  std::wstring line;
  if (!commandLine(command, paths, line)) {
    problem = "the command or a path is not valid UTF-8";
    return nullptr;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullDevice(GENERIC_READ);
  startup.hStdOutput =
      detached ? nullDevice(GENERIC_WRITE) : inheritable(::GetStdHandle(STD_OUTPUT_HANDLE));
  startup.hStdError =
      detached ? nullDevice(GENERIC_WRITE) : inheritable(::GetStdHandle(STD_ERROR_HANDLE));
  PROCESS_INFORMATION started{};
  // A new process group: the console's Ctrl-C is this program's alone.
  const DWORD flags =
      CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | (detached ? CREATE_NO_WINDOW : 0);
  const BOOL made = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                     nullptr, &startup, &started);
  const DWORD error = ::GetLastError();
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  if (!made) {
    problem = "cannot start cmd.exe: " + systemMessage(error);
    return nullptr;
  }
  ::CloseHandle(started.hThread);
  return started.hProcess;
}

void reap(HANDLE process, std::function<void(int)> ended) {
  std::thread([process, ended = std::move(ended)] {
    const int status = waitFor(process);
    if (ended) ended(status);
  }).detach();
}

using ShellExecuteExWCall = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

ShellExecuteExWCall shellExecute() {
  static const ShellExecuteExWCall call = [] {
    const HMODULE shell = ::LoadLibraryW(L"shell32.dll");
    return shell == nullptr ? nullptr
                            : reinterpret_cast<ShellExecuteExWCall>(reinterpret_cast<void*>(
                                  ::GetProcAddress(shell, "ShellExecuteExW")));
  }();
  return call;
}

}  // namespace

int runCommand(const std::string& command, std::span<const std::string> paths,
               std::string& problem) {
  const HANDLE process = start(command, paths, false, problem);
  if (process == nullptr) return -1;
  return waitFor(process);
}

bool startCommand(const std::string& command, std::span<const std::string> paths,
                  std::string& problem, std::function<void(int status)> ended) {
  const HANDLE process = start(command, paths, true, problem);
  if (process == nullptr) return false;
  reap(process, std::move(ended));
  return true;
}

bool openWithSystem(const std::string& path, std::string& problem,
                    std::function<void(int status)> ended) {
  std::wstring wide;
  if (!widen(path, wide)) {
    problem = "the path is not valid UTF-8";
    return false;
  }
  const ShellExecuteExWCall call = shellExecute();
  if (call == nullptr) {
    problem = "the system's shell (shell32.dll) cannot be loaded";
    return false;
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!call(&info)) {
    const DWORD error = ::GetLastError();
    problem = error == ERROR_NO_ASSOCIATION
                  ? std::string("no program is set to open this type of file")
                  : systemMessage(error);
    return false;
  }
  // A program that took the file over DDE, or one already running, gives no process.
  if (info.hProcess != nullptr) {
    reap(info.hProcess, std::move(ended));
  } else if (ended) {
    ended(0);
  }
  return true;
}

}  // namespace platform
