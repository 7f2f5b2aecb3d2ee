// texthumb.dll: the in-process server of the thumbnail handler. Explorer finds it through the
// registry (registry.h), asks DllGetClassObject for the class's factory and makes one handler
// per file; regsvr32, or `texbatch --register`, calls DllRegisterServer.
#include <windows.h>

#include <atomic>
#include <string>

#include "tools/texthumb/handler.h"
#include "tools/texthumb/registry.h"

namespace texthumb {
namespace {

std::atomic<LONG> locks{0};

// One factory for the process, which lives as long as the DLL: its references only lock the
// DLL in, as LockServer does.
class Factory final : public IClassFactory {
 public:
  IFACEMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IClassFactory)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  IFACEMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++locks + 1); }
  IFACEMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--locks + 1); }
  IFACEMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return createHandler(iid, object);
  }
  IFACEMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      ++locks;
    } else {
      --locks;
    }
    return S_OK;
  }
};

Factory factory;

// The full path of this DLL, as the registry must name it.
HRESULT modulePath(std::wstring& path) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&modulePath), &self)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  path.assign(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
    if (length < path.size()) {
      path.resize(length);
      return S_OK;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace
}  // namespace texthumb

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != texthumb::kHandlerClass) return CLASS_E_CLASSNOTAVAILABLE;
  return texthumb::factory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() {
  return texthumb::liveHandlers() == 0 && texthumb::locks.load() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
  try {
    std::wstring path;
    if (const HRESULT found = texthumb::modulePath(path); FAILED(found)) return found;
    return texthumb::registerHandler(path);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

STDAPI DllUnregisterServer() {
  try {
    return texthumb::unregisterHandler();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
