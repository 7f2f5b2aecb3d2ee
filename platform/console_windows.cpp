// The console on Windows: standard input and output, written through the console's own
// wide-character call when it is one; the open-file dialog is the common dialog of comdlg32; the
// pause is the command processor's.

// windows.h would otherwise define min and max as macros over std::min and std::max.
#define NOMINMAX
#include <windows.h>
// After windows.h, on which it builds.
#include <commdlg.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/paths_windows.h"

// The C runtime's own parser of the wide command line, the one a wmain program is given its
// arguments by; msvcrt exports it, and mingw-w64's headers keep it to the runtime's sources.
extern "C" {
struct WideStartupInfo {
  int newMode;
};
__declspec(dllimport) int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                                                 int expandWildcards, WideStartupInfo* startup);
}

namespace platform {
namespace {

using detail::narrow;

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

// The frame byte and the glyph a CP437 console shows for it.
constexpr unsigned char kShadeByte = 0xB0;
constexpr wchar_t kShadeGlyph = L'\u2591';

bool stdoutIsConsole(HANDLE out) {
  DWORD mode = 0;
  return ::GetConsoleMode(out, &mode) != 0;
}

// The console text in UTF-16: the frame byte as its glyph, each line end as "\r\n". Every other
// byte the tools print is ASCII.
std::wstring consoleText(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size() + bytes.size() / 32);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      text += L"\r\n";
    } else {
      text += byte == kShadeByte ? kShadeGlyph : static_cast<wchar_t>(byte);
    }
  }
  return text;
}

}  // namespace

std::vector<std::string> commandLine(int argc, const char* const* argv) {
  // The C runtime splits the wide command line by the same rules as the narrow one it gave main.
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  WideStartupInfo startup = {};
  if (::__wgetmainargs(&count, &wide, &environment, 0, &startup) < 0 || wide == nullptr) {
    return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
  }
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
  return args;
}

std::size_t characterStart(std::string_view path, std::size_t count) {
  std::size_t at = path.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (at == 0) return std::string_view::npos;
    // Back over the continuation bytes (10xxxxxx) to the character's first byte.
    do {
      --at;
    } while (at > 0 && (static_cast<unsigned char>(path[at]) & 0xC0) == 0x80);
  }
  return at;
}

void writeConsole(std::string_view bytes) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (stdoutIsConsole(out)) {
    // A console shows characters, not bytes: the frame is written as the glyph the design's
    // CP437 console shows for 0xB0, whatever code page is in force.
    std::fflush(stdout);
    const std::wstring text = consoleText(bytes);
    std::size_t at = 0;
    while (at < text.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 16384));
      DWORD written = 0;
      if (!::WriteConsoleW(out, text.data() + at, chunk, &written, nullptr) || written == 0) {
        return;
      }
      at += written;
    }
    return;
  }
  // Into a file or a pipe: standard output stays in text mode, so each "\n" goes out as "\r\n";
  // every other byte, 0xB0 included, goes out unchanged.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

int readChar() {
  // Standard input is in text mode too: a typed line ends in a single "\n".
  const int c = std::getchar();
  return c == EOF ? -1 : c;
}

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
  path = narrow(szFileName);
  return !path.empty();
}

void pause() {
  std::fflush(stdout);
  // The command processor shows its own prompt and waits for a key; whether it ran is not asked.
  [[maybe_unused]] const int ignored = std::system("PAUSE");
}

bool errorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool ownsConsole() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace platform
