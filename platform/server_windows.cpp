/*
 * Registers or unregisters a DLL by loading it into this process and calling its own entry point.
 * callServer builds the full path from the running program's folder, loads the DLL, calls the
 * entry for the step and unloads it again. Each failure ends up in the call's code, which
 * serverText later turns into words.
 */
#define NOMINMAX
#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/paths_windows.h"
#include "platform/server.h"

namespace platform {
namespace {

// The running program's folder, with its final backslash.
bool programFolder(std::wstring& folder) {
  folder.assign(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, folder.data(), static_cast<DWORD>(folder.size()));
    if (length == 0) return false;
    // A buffer that is too short gives back its own size, so only a smaller length proves the path
    // is whole; otherwise the buffer doubles.
    if (length < folder.size()) {
      folder.resize(length);
      break;
    }
    folder.resize(folder.size() * 2);
  }
  const std::size_t slash = folder.find_last_of(L"\\/");
  folder.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return true;
}

}  // namespace

ServerCall callServer(std::string_view name, ServerStep step) {
  ServerCall call;
  std::wstring path;
  std::wstring wideName;
  if (!programFolder(path) || !detail::widen(std::string(name), wideName)) {
    // widen refuses an empty name without asking the system, which may leave no error set; a code
    // of 0 would read as success.
    call.code = ::GetLastError() != 0 ? ::GetLastError() : ERROR_INVALID_NAME;
    return call;
  }
  path += wideName;
  // Set before loading, so that a failed load can still be reported with its path.
  call.path = detail::narrow(path.c_str());
  // Its own folder first for what it loads, and no other DLL of that name.
  const HMODULE server = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (server == nullptr) {
    call.code = ::GetLastError();
    return call;
  }
  using EntryPoint = HRESULT(STDAPICALLTYPE*)();
  const char* entryName = step == ServerStep::add ? "DllRegisterServer" : "DllUnregisterServer";
  const auto entry =
      reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(::GetProcAddress(server, entryName)));
  if (entry == nullptr) {
    // Read before FreeLibrary, which may change the last error.
    call.code = ::GetLastError();
  } else if (const HRESULT result = entry(); FAILED(result)) {
    // Success codes other than S_OK, such as S_FALSE, leave code at 0.
    call.code = static_cast<std::uint32_t>(result);
  }
  ::FreeLibrary(server);
  return call;
}

std::string serverText(const ServerCall& call) {
  return systemText({FileFault::other, call.code});
}

}  // namespace platform
