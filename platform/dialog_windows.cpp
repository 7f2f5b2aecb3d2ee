// The open-file dialog on Windows: the common dialog of comdlg32. In a file of its own, so that
// only the programs that show it (texout, texin) import comdlg32, and texbatch does not.

// windows.h would otherwise define min and max as macros over std::min and std::max.
#define NOMINMAX
#include <windows.h>
// After windows.h, on which it builds.
#include <commdlg.h>

#include <cstddef>
#include <string>

#include "platform/console.h"
#include "platform/paths_windows.h"

namespace platform {
namespace {

// The open-file dialog's buffer: 259 characters and the terminating NUL.
constexpr DWORD kDialogPathLimit = 260;

constexpr DWORD kDialogFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
static_assert(kDialogFlags == 0x81004);

// The record's shorter layout, which ends with lpTemplateName (OPENFILENAME_SIZE_VERSION_400W,
// which is no constant expression): 76 bytes on 32-bit, 136 on 64-bit. A size the system does
// not know for the build's target makes the dialog fail at once with CDERR_STRUCTSIZE.
constexpr DWORD kDialogRecordSize =
    offsetof(OPENFILENAMEW, lpTemplateName) + sizeof(OPENFILENAMEW::lpTemplateName);
static_assert(kDialogRecordSize == (sizeof(void*) == 8 ? 136 : 76));

}  // namespace

bool chooseFile(const FileFilter& filter, std::string& path) {
  // Pairs of NUL-terminated strings; the string's own terminator is the empty one that ends
  // the list. The texts are ASCII.
  std::wstring filterList(filter.description.begin(), filter.description.end());
  filterList.push_back(L'\0');
  filterList.append(filter.patterns.begin(), filter.patterns.end());
  filterList.push_back(L'\0');

  wchar_t szFileName[kDialogPathLimit] = {};
  // No owner window, no starting folder, no title, no hook: every field not set here is 0.
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = kDialogRecordSize;
  ofn.lpstrFilter = filterList.c_str();
  ofn.lpstrFile = szFileName;
  ofn.nMaxFile = kDialogPathLimit;
  ofn.Flags = kDialogFlags;
  // Cancelled and failed (no display, a path too long for the buffer) both give no file.
  if (!::GetOpenFileNameW(&ofn) || szFileName[0] == L'\0') return false;
  path = detail::narrow(szFileName);
  return !path.empty();
}

}  // namespace platform
