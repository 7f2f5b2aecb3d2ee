// An in-process COM server that ships beside the running program (Windows): registered for the
// user, or unregistered, by its own DllRegisterServer / DllUnregisterServer, as regsvr32 does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class ServerStep { add, remove };

struct ServerCall {
  std::string path;        // the DLL's full path, UTF-8; empty where the system has no DLLs
  std::uint32_t code = 0;  // the HRESULT or system error that failed it; 0 when it worked
  bool supported = true;   // false: this system has no such servers (Linux)
  bool failed() const { return !supported || code != 0; }
};

// Loads `name` from the running program's own folder and calls its entry point for `step`.
ServerCall callServer(std::string_view name, ServerStep step);

// The system's words for a failed call's code, without a final full stop; empty where
// servers are not supported.
std::string serverText(const ServerCall& call);

}  // namespace platform
