/*
 * Writes and removes the current user's registry keys that tie the thumbnail class to its DLL and
 * to the two file types. Registration stops writing at the first failure, while removal carries on
 * past one and returns the last it met. Both build their paths with the same key helpers, so what
 * one writes the other finds, and both end by telling the shell that associations changed.
 */
#include "tools/texthumb/registry.h"

#include <shlobj.h>

#include <string_view>

#include "tools/texthumb/handler.h"

namespace texthumb {
namespace {

constexpr std::wstring_view kClasses = L"Software\\Classes\\";
// IThumbnailProvider's interface id: the ShellEx entry Explorer looks up for thumbnails.
constexpr std::wstring_view kThumbnailEntry = L"\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}";
constexpr std::wstring_view kFileTypes[] = {L".wpc", L".xbx"};
constexpr std::wstring_view kDescription = L"DRAV texture thumbnails (texconv)";

std::wstring classKey() {
  return std::wstring(kClasses) + L"CLSID\\" + kHandlerClassText;
}

std::wstring entryKey(std::wstring_view type) {
  return std::wstring(kClasses) + std::wstring(type) + std::wstring(kThumbnailEntry);
}

// Creates the key, with any parents it lacks, and sets one string value in it; a null `name` sets
// the key's default value. The size is in bytes and counts the closing null, as REG_SZ data
// requires.
HRESULT setText(const std::wstring& key, const wchar_t* name, std::wstring_view value) {
  HKEY opened = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, &opened, nullptr);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  const std::wstring text(value);
  status = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(opened);
  return HRESULT_FROM_WIN32(status);
}

// The default value of a key, or empty when the key or the value is missing.
std::wstring defaultText(const std::wstring& key) {
  wchar_t text[64] = {};
  // The size offered leaves out the last character, so the text stays null-terminated. A value too
  // long for the buffer fails and reads as empty; the class id's 38 characters fit.
  DWORD size = sizeof text - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return text;
}

// Removal treats an absent key as already done, so unregistering twice still gives S_OK.
bool missing(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

// Removes `key` when it holds no value and no subkey; a missing key is no fault.
HRESULT removeIfEmpty(const std::wstring& key) {
  HKEY opened = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened);
  if (missing(status)) return S_OK;
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  DWORD subkeys = 0;
  DWORD values = 0;
  status = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  if (subkeys != 0 || values != 0) return S_OK;
  status = RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  return missing(status) ? S_OK : HRESULT_FROM_WIN32(status);
}

// Explorer reads the file types' handlers again.
void announce() {
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace

// Keys written before a failure stay in place, and the shell is told even then.
HRESULT registerHandler(const std::wstring& dll) {
  const std::wstring server = classKey() + L"\\InprocServer32";
  HRESULT result = setText(classKey(), nullptr, kDescription);
  if (SUCCEEDED(result)) result = setText(server, nullptr, dll);
  if (SUCCEEDED(result)) result = setText(server, L"ThreadingModel", L"Apartment");
  for (const std::wstring_view type : kFileTypes) {
    if (SUCCEEDED(result)) result = setText(entryKey(type), nullptr, kHandlerClassText);
  }
  announce();
  return result;
}

HRESULT unregisterHandler() {
  HRESULT result = S_OK;
  for (const std::wstring_view type : kFileTypes) {
    const std::wstring entry = entryKey(type);
    // Only an entry that still holds this class id is deleted. Letter case is ignored, as a GUID
    // may be written in either.
    if (_wcsicmp(defaultText(entry).c_str(), kHandlerClassText) == 0) {
      const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, entry.c_str());
      if (!missing(status) && status != ERROR_SUCCESS) result = HRESULT_FROM_WIN32(status);
    }
    const std::wstring typeKey = std::wstring(kClasses) + std::wstring(type);
    // The order matters: the type's key can only be found empty after its ShellEx subkey has gone.
    for (const std::wstring& key : {typeKey + L"\\ShellEx", typeKey}) {
      if (const HRESULT removed = removeIfEmpty(key); FAILED(removed)) result = removed;
    }
  }
  const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, classKey().c_str());
  if (!missing(status) && status != ERROR_SUCCESS) result = HRESULT_FROM_WIN32(status);
  // The registration may have made the user's CLSID key (Windows has one already).
  if (const HRESULT removed = removeIfEmpty(std::wstring(kClasses) + L"CLSID"); FAILED(removed)) {
    result = removed;
  }
  announce();
  return result;
}

}  // namespace texthumb
