// The Windows side of places.h: below %LOCALAPPDATA%, the folder of what stays on this machine.
#define NOMINMAX
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/paths_windows.h"
#include "platform/places.h"

namespace platform {

std::string userFolder(Place place, const std::string& program, std::string& problem) {
  const wchar_t* value = ::_wgetenv(L"LOCALAPPDATA");
  // A variable that is set but empty counts as missing; otherwise the result would start at the
  // current drive's root.
  if (value == nullptr || value[0] == L'\0') {
    problem = "LOCALAPPDATA names no folder";
    return {};
  }
  std::string base = detail::narrow(value);
  while (base.size() > 3 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  base += "\\" + program;
  // The cache lies inside the state folder, so removing that whole folder takes the cache with it.
  if (place == Place::cache) base += "\\cache";
  return base;
}

std::string variableOf(const char* name) {
  std::wstring wide;
  // An empty name, or one that is not UTF-8, is refused by widen and reads as not set.
  if (!detail::widen(name, wide)) return {};
  const wchar_t* value = ::_wgetenv(wide.c_str());
  return value != nullptr ? detail::narrow(value) : std::string();
}

}  // namespace platform
