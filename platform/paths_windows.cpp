// Paths on Windows: UTF-8 and UTF-16, and the full "\\?\" form every path reaches the system in.
#define NOMINMAX
#include <windows.h>

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/paths_windows.h"

namespace platform::detail {
namespace {

bool isSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// The system's full form of a path whose last name is not looked at: the folders' dots resolved,
// the current folder (of the drive) put in front, the separators made backslashes.
bool fullPath(const std::wstring& path, std::wstring& full) {
  const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return false;
  full.assign(need, L'\0');
  const DWORD got = ::GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return false;
  full.resize(got);
  return true;
}

// A last name that the system's own resolution takes whole: "." and "..", and names of dots and
// spaces alone, which are not ordinary names.
bool resolvedWhole(std::wstring_view name) {
  return name.empty() || name.find_first_not_of(L". ") == std::wstring_view::npos;
}

// Where a last name ends as the system opens it: without the dots and spaces at its end.
std::size_t openedNameEnd(std::wstring_view name) {
  const std::size_t last = name.find_last_not_of(L". ");
  return last == std::wstring_view::npos ? 0 : last + 1;
}

}  // namespace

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
  // A path in the system's own form already (\\?\, or \\.\ for a device or a pipe) is kept.
  if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) &&
      (path[2] == L'?' || path[2] == L'.') && isSeparator(path[3])) {
    return true;
  }
  // The last name is put after the folder's full form by hand: the system's resolution of a
  // whole path takes a last name CON, NUL, COM1 or LPT1, with any ending, for the device, where
  // the \\?\ form names the file. Its ending dots and spaces are dropped as the system drops
  // them, so that "wall.img.wpc." still names wall.img.wpc.
  std::size_t separator = path.size();
  while (separator > 0 && !isSeparator(path[separator - 1])) --separator;
  std::wstring_view name = std::wstring_view(path).substr(separator);
  if (separator == 0 && path.size() >= 2 && path[1] == L':') name.remove_prefix(2);  // "C:name"
  std::wstring full;
  if (resolvedWhole(name)) {
    if (!fullPath(path, full)) return false;
  } else {
    std::wstring folder = path.substr(0, path.size() - name.size());
    if (folder.empty()) folder = L".";
    if (!fullPath(folder, full)) return false;
    if (!isSeparator(full.back())) full += L'\\';
    full.append(name.substr(0, openedNameEnd(name)));
  }
  // \\server\share\... becomes \\?\UNC\server\share\...; a device the folder resolved to (\\.\)
  // keeps its form.
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    path = std::move(full);
  } else if (full.starts_with(L"\\\\")) {
    path = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    path = L"\\\\?\\" + full;
  }
  return true;
}

bool systemPath(const std::string& path, std::wstring& wide) {
  return widen(path, wide) && systemForm(wide);
}

std::wstring finalPathOf(void* handle) {
  // Windows gives the length it needs when the buffer is too short; wine fails with
  // ERROR_MORE_DATA instead. Either way the buffer grows, up to the longest path there is.
  for (std::size_t size = 512; size <= 65536; size *= 2) {
    std::wstring path(size, L'\0');
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 && ::GetLastError() != ERROR_MORE_DATA) return std::wstring();
    if (length != 0 && length < path.size()) {
      path.resize(length);
      return path;
    }
  }
  return std::wstring();
}

}  // namespace platform::detail
