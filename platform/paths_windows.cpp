// Paths on Windows: UTF-8 and UTF-16, and the long form.
#define NOMINMAX
#include <windows.h>

#include <climits>
#include <cstddef>
#include <string>

#include "platform/paths_windows.h"

namespace platform::detail {

// An empty path, an embedded NUL or malformed UTF-8 fails, so on success wide is never empty and
// listFolder may look at its last character.
bool widen(const std::string& path, std::wstring& wide) {
  if (path.empty() || path.size() > INT_MAX || path.find('\0') != std::string::npos) return false;
  const int size = static_cast<int>(path.size());
  const int count =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (count <= 0) return false;
  wide.assign(static_cast<std::size_t>(count), L'\0');
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(),
                               count) == count;
}

std::string narrow(const wchar_t* wide) {
  const int count = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminating NUL: "abc" gives 4, and the resize below cuts it to 3. 0 is
  // a failure and 1 an empty string.
  if (count <= 1) return std::string();
  std::string text(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), count, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(count - 1));
  return text;
}

bool systemForm(std::wstring& path) {
  // MAX_PATH is 260 with the NUL, so 259 characters still pass unchanged.
  if (path.size() < MAX_PATH || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    return true;
  }
  const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return false;
  std::wstring full(need, L'\0');
  const DWORD got = ::GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  // On success got leaves out the NUL that need counts; got >= need means the buffer was too
  // small.
  if (got == 0 || got >= need) return false;
  full.resize(got);
  // \\server\share\... becomes \\?\UNC\server\share\...
  path = full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
  return true;
}

bool systemPath(const std::string& path, std::wstring& wide) {
  return widen(path, wide) && systemForm(wide);
}

}  // namespace platform::detail
