// The console on Windows: standard input and output, written through the console's own
// wide-character call when it is one; the pause is the command processor's. The open-file
// dialog is in dialog_windows.cpp, so that a program that shows none imports no comdlg32.

// windows.h would otherwise define min and max as macros over std::min and std::max.
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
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

// The frame byte and the glyph a CP437 console shows for it.
constexpr unsigned char kShadeByte = 0xB0;
constexpr wchar_t kShadeGlyph = L'\u2591';

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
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

// Writes UTF-16 text to a console in pieces the call takes, never parting a surrogate pair.
bool writeWide(HANDLE console, std::wstring_view text) {
  constexpr std::size_t kChunk = 16384;
  while (!text.empty()) {
    std::size_t chunk = std::min(text.size(), kChunk);
    if (chunk < text.size() && IS_HIGH_SURROGATE(text[chunk - 1])) --chunk;
    DWORD written = 0;
    if (!::WriteConsoleW(console, text.data(), static_cast<DWORD>(chunk), &written, nullptr) ||
        written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

// UTF-8 text as a console shows it: UTF-16, each line end as "\r\n". A byte that is not UTF-8
// shows as U+FFFD.
std::wstring wideText(std::string_view utf8) {
  std::wstring text;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t end = std::min(utf8.find('\n', at), utf8.size());
    const int size = static_cast<int>(std::min<std::size_t>(end - at, INT_MAX));
    const int count =
        size == 0 ? 0 : ::MultiByteToWideChar(CP_UTF8, 0, utf8.data() + at, size, nullptr, 0);
    const std::size_t start = text.size();
    text.resize(start + static_cast<std::size_t>(count));
    if (count > 0)
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data() + at, size, text.data() + start, count);
    at += static_cast<std::size_t>(size);
    if (at < utf8.size() && utf8[at] == '\n') {
      text += L"\r\n";
      ++at;
    }
  }
  return text;
}

// Writes text into a file or a pipe with the "\r\n" line ends of a text stream. false only when
// the reader of a pipe went away; any other failure (a console that wine could not make, a full
// disk) loses the text but is no reason to stop.
bool writeStream(HANDLE handle, std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size() + utf8.size() / 32);
  for (const char c : utf8) {
    if (c == '\n') text += '\r';
    text += c;
  }
  for (std::string_view rest = text; !rest.empty();) {
    DWORD written = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 20));
    if (!::WriteFile(handle, rest.data(), size, &written, nullptr)) {
      const DWORD error = ::GetLastError();
      return error != ERROR_BROKEN_PIPE && error != ERROR_NO_DATA;
    }
    if (written == 0) return true;
    rest.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool writeText(Stream stream, std::string_view utf8) {
  std::FILE* const file = stream == Stream::out ? stdout : stderr;
  const HANDLE handle =
      ::GetStdHandle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  // A process started without the stream (detached, as a service or a scheduler starts one) has
  // no one to tell: the text goes nowhere, which is no failure.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  std::fflush(file);
  if (isConsole(handle)) return writeWide(handle, wideText(utf8));
  return writeStream(handle, utf8);
}

void holdStandardStreams() {}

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

bool quoteCameFromBackslash() {
  return true;
}

void writeConsole(std::string_view bytes) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (isConsole(out)) {
    // A console shows characters, not bytes: the frame is written as the glyph a
    // CP437 console shows for 0xB0, whatever code page is in force.
    std::fflush(stdout);
    writeWide(out, consoleText(bytes));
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

bool readAllInput(std::string& bytes) {
  // A console's input stays in text mode, where Ctrl-Z on a line of its own ends it.
  if (!isConsole(::GetStdHandle(STD_INPUT_HANDLE))) ::_setmode(::_fileno(stdin), _O_BINARY);
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
    bytes.append(buffer, n);
  return std::ferror(stdin) == 0;
}

bool fromConsoleText(std::string_view bytes, std::string& utf8) {
  utf8.clear();
  if (bytes.empty()) return true;
  if (bytes.size() > INT_MAX) return false;
  // The code page cmd wrote in: the console's, unless it is UTF-8's (whose text came as UTF-8
  // already) or there is no console; then the OEM one, cmd's default.
  UINT page = ::GetConsoleOutputCP();
  if (page == 0 || page == CP_UTF8) page = ::GetOEMCP();
  const int size = static_cast<int>(bytes.size());
  const int count =
      ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (count <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  if (::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), count) !=
      count) {
    return false;
  }
  utf8 = narrow(wide.c_str());
  return true;
}

void pause() {
  std::fflush(stdout);
  // The command processor shows its own prompt and waits for a key; whether it ran is not asked.
  [[maybe_unused]] const int ignored = std::system("PAUSE");
}

bool errorIsTerminal() {
  return isConsole(::GetStdHandle(STD_ERROR_HANDLE));
}

bool ownsConsole() {
  // Alone on the console: no command processor or other program shares it, so it closes with
  // this process.
  DWORD processes[2];
  if (::GetConsoleProcessList(processes, 2) != 1) return false;
  // A console made without a window (CREATE_NO_WINDOW, as .NET's CreateNoWindow and Node's
  // windowsHide start a program) has no one at it.
  if (::GetConsoleWindow() == nullptr) return false;
  // Nor has one whose window was asked to start hidden. The window's own visibility is not
  // asked: a terminal that draws the console in its own window (Windows Terminal's pseudo
  // console, wine's console on a terminal) reports the console window hidden while it is seen.
  STARTUPINFOW start{};
  start.cb = sizeof start;
  ::GetStartupInfoW(&start);
  if ((start.dwFlags & STARTF_USESHOWWINDOW) != 0 && start.wShowWindow == SW_HIDE) return false;
  // A key can only be waited for on the console's own input, not from a file or a pipe.
  return isConsole(::GetStdHandle(STD_INPUT_HANDLE));
}

}  // namespace platform
