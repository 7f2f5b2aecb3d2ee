// The Windows side of the platform layer: the console is standard input and output, written
// through the console's own wide-character call when it is one; the open-file dialog is the
// common dialog of comdlg32; the pause is the command processor's. Paths cross this edge in
// their wide form and are UTF-8 inside the program.

// windows.h would otherwise define min and max as macros over std::min and std::max.
#define NOMINMAX
#include <windows.h>
// After windows.h, on which it builds.
#include <commdlg.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/platform.h"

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

// One WriteFile call takes a DWORD count; huge pieces go out in a loop of these.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

bool writeAll(HANDLE file, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min(size, kMaxWriteChunk));
    DWORD written = 0;
    // A write that makes no progress would loop for ever.
    if (!::WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool writeZeros(HANDLE file, std::uint64_t count) {
  static const char kZeros[64 * 1024] = {};
  while (count > 0) {
    const std::size_t chunk =
        count < sizeof kZeros ? static_cast<std::size_t>(count) : sizeof kZeros;
    if (!writeAll(file, kZeros, chunk)) return false;
    count -= chunk;
  }
  return true;
}

// A made piece in the parts its maker gives; a part that is empty or runs past the piece's
// length fails the write.
bool writeMade(HANDLE file, const MadeBytes& made) {
  for (std::uint64_t at = 0; at < made.length;) {
    const std::span<const std::uint8_t> part = made.part(made.context, at);
    if (part.empty() || part.size() > made.length - at ||
        !writeAll(file, part.data(), part.size())) {
      return false;
    }
    at += part.size();
  }
  return true;
}

bool writePieces(HANDLE file, std::span<const Piece> pieces) {
  for (const Piece& piece : pieces) {
    if (!writeAll(file, piece.bytes.data(), piece.bytes.size()) ||
        (piece.made.part != nullptr && !writeMade(file, piece.made)) ||
        !writeZeros(file, piece.zeros)) {
      return false;
    }
  }
  return true;
}

HANDLE handleOf(const InputFile& file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

// Reads until count bytes are in or the input ends; a read error ends it as the end would (a
// pipe whose writer closed reports ERROR_BROKEN_PIPE). Returns the bytes read.
std::size_t readFully(HANDLE file, std::uint8_t* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const DWORD want = static_cast<DWORD>(std::min(count - got, kMaxWriteChunk));
    DWORD n = 0;
    if (!::ReadFile(file, into + got, want, &n, nullptr) || n == 0) break;
    got += n;
  }
  return got;
}

bool rewind(HANDLE file) {
  LARGE_INTEGER start{};
  return ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

// A path as the wide-character calls take it, from the UTF-8 the program holds. Bytes that are
// not UTF-8 name no file, and are refused rather than guessed at.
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

// The UTF-8 form of a wide string from the system. A lone surrogate becomes U+FFFD, which then
// names no file, as the system's own name for it would not either.
std::string narrow(const wchar_t* wide) {
  const int count = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 1) return std::string();
  std::string text(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), count, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(count - 1));
  return text;
}

// The system refuses a path of MAX_PATH characters or more in its plain form; the wide calls
// take such a path up to 32767 characters in its full "\\?\" form.
bool systemForm(std::wstring& path) {
  if (path.size() < MAX_PATH || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    return true;
  }
  const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return false;
  std::wstring full(need, L'\0');
  const DWORD got = ::GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return false;
  full.resize(got);
  // \\server\share\... becomes \\?\UNC\server\share\...
  path = full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
  return true;
}

// A path in the form the wide calls open it by, long paths included.
bool systemPath(const std::string& path, std::wstring& wide) {
  return widen(path, wide) && systemForm(wide);
}

// The folder part of a path, separator included; a drive-relative "C:name" keeps its "C:".
std::wstring folderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"/\\");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return std::wstring();
}

// The temporary file being written, for the console's control handler: Ctrl-C, Ctrl-Break or
// closing the console window ends the process on another thread, and must not leave it behind.
// The lock is held while the file is made and while it is closed and moved into place.
struct PendingOutput {
  SRWLOCK lock = SRWLOCK_INIT;
  HANDLE file = INVALID_HANDLE_VALUE;
};
PendingOutput pending;

// Marks the temporary file for deletion, which the system carries out when the process's
// handles close, and ends the process at once, as the default handler would, with the lock held
// so that the main thread cannot move the file into place meanwhile.
BOOL WINAPI endWithoutTemporary(DWORD) {
  ::AcquireSRWLockExclusive(&pending.lock);
  if (pending.file == INVALID_HANDLE_VALUE) {
    ::ReleaseSRWLockExclusive(&pending.lock);
    return FALSE;
  }
  FILE_DISPOSITION_INFO dispose = {};
  dispose.DeleteFile = TRUE;
  ::SetFileInformationByHandle(pending.file, FileDispositionInfo, &dispose, sizeof dispose);
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// A new file in the target's folder, so that the move that puts it in place stays on one volume.
// Its name is longer than the target's and may need the long form where the target did not. It
// is opened with delete access, through which the control handler can remove it.
HANDLE createTemporary(const std::wstring& target, std::wstring& temporary) {
  static const bool handled = ::SetConsoleCtrlHandler(endWithoutTemporary, TRUE) != 0;
  (void)handled;
  const std::wstring folder = folderOf(target);
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folder + L".tex-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(serial++) + L".tmp";
    if (!systemForm(temporary)) return INVALID_HANDLE_VALUE;
    ::AcquireSRWLockExclusive(&pending.lock);
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    pending.file = file;
    ::ReleaseSRWLockExclusive(&pending.lock);
    if (file != INVALID_HANDLE_VALUE || error != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// Closes the temporary file and, when ok, moves it over the target; a failure deletes it. When
// a file is replaced the move goes to the disk before it returns, so that a crash soon after
// leaves the old file or the new one, never neither.
bool finishTemporary(HANDLE file, const std::wstring& temporary, const std::wstring& target,
                     bool replacing, bool ok) {
  ::AcquireSRWLockExclusive(&pending.lock);
  if (!::CloseHandle(file)) ok = false;
  pending.file = INVALID_HANDLE_VALUE;
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (replacing ? MOVEFILE_WRITE_THROUGH : 0);
  if (ok) ok = ::MoveFileExW(temporary.c_str(), target.c_str(), flags) != 0;
  if (!ok) ::DeleteFileW(temporary.c_str());
  ::ReleaseSRWLockExclusive(&pending.lock);
  return ok;
}

// Whether the user may write an existing target: its read-only attribute and its access list
// are both asked, by opening it for writing without changing it.
bool mayWrite(const std::wstring& target, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  const HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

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

void closeInput(InputFile& file) {
  if (file.handle != -1) ::CloseHandle(handleOf(file));
  file.handle = -1;
}

bool openInput(const std::string& path, InputFile& file) {
  closeInput(file);
  std::wstring wide;
  if (!systemPath(path, wide)) return false;
  // Others may go on reading the file, and even replace it, while it is read here.
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  if (disk && (!::GetFileInformationByHandle(handle, &info) ||
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    ::CloseHandle(handle);
    return false;
  }
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  file.regular = disk;
  file.size = disk ? (std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow) : 0;
  file.consumed.clear();
  return true;
}

void readHead(InputFile& file, std::span<std::uint8_t> head) {
  std::fill(head.begin(), head.end(), std::uint8_t{0});
  if (file.handle == -1) return;
  if (file.regular) {
    if (rewind(handleOf(file))) readFully(handleOf(file), head.data(), head.size());
    return;
  }
  if (file.consumed.size() < head.size()) {
    const std::size_t start = file.consumed.size();
    file.consumed.resize(head.size());
    file.consumed.resize(
        start + readFully(handleOf(file), file.consumed.data() + start, head.size() - start));
  }
  std::copy_n(file.consumed.begin(), std::min(head.size(), file.consumed.size()), head.begin());
}

void ReleaseMapping::operator()(const std::uint8_t*) const {}

// A mapping would keep the file from being replaced, so every input is read into memory.
bool readInput(InputFile& file, std::uint64_t limit, bool, InputBytes& bytes) {
  bytes = {};
  if (file.handle == -1) return true;
  bool ok = true;
  if (file.regular) {
    const std::uint64_t wanted = std::min(file.size, limit);
    ok = wanted <= SIZE_MAX;
    const auto size = static_cast<std::size_t>(ok ? wanted : 0);
    if (ok) bytes.memory.reset(allocateBytes(size));
    ok = ok && bytes.memory != nullptr;
    if (ok && rewind(handleOf(file))) {
      bytes.bytes = {bytes.memory.get(), readFully(handleOf(file), bytes.memory.get(), size)};
    }
  } else {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<std::uint8_t>& data = bytes.streamed;
    data = std::move(file.consumed);
    bool ended = data.size() >= limit;
    while (ok && !ended) {
      const std::size_t start = data.size();
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, limit - start));
      try {
        data.resize(start + want);
      } catch (const std::exception&) {
        ok = false;
        break;
      }
      const std::size_t got = readFully(handleOf(file), data.data() + start, want);
      data.resize(start + got);
      ended = got < want;
    }
    if (data.size() > limit) data.resize(static_cast<std::size_t>(limit));
    bytes.bytes = data;
  }
  closeInput(file);
  return ok;
}

bool writeFile(const std::string& path, std::span<const Piece> pieces) {
  std::wstring target;
  if (!systemPath(path, target)) return false;
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
  if (replacing &&
      ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !mayWrite(target, attributes))) {
    return false;
  }
  std::wstring temporary;
  const HANDLE file = createTemporary(target, temporary);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = writePieces(file, pieces);
  // The data reach the disk before the move that makes them the target's, or a crash could
  // leave the name pointing at a file whose data were never written.
  if (ok && replacing) ok = ::FlushFileBuffers(file) != 0;
  return finishTemporary(file, temporary, target, replacing, ok);
}

std::uint8_t* allocateBytes(std::size_t size) {
  return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

void releaseBytes(std::uint8_t* bytes) {
  std::free(bytes);
}

// The console control handler knows one temporary file, the one being written.
bool writesConcurrently() {
  return false;
}

bool errorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool ownsConsole() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

namespace {

// The system's words for an error code, without the line end and full stop it gives them.
std::string systemMessage(DWORD code) {
  wchar_t text[512] = {};
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       text, static_cast<DWORD>(std::size(text)), nullptr);
  std::string message = length == 0 ? std::string() : narrow(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(code) : message;
}

}  // namespace

PathKind kindOf(const std::string& path) {
  // A device or a pipe is not asked: opening a pipe would take one of its instances.
  if (path.starts_with("\\\\.\\") || path.starts_with("//./")) return PathKind::other;
  std::wstring wide;
  if (!systemPath(path, wide)) return PathKind::none;
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::none;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link's own attributes are not those of what it leads to.
    const HANDLE target =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) return PathKind::none;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(target, &info) != 0;
    ::CloseHandle(target);
    if (!known) return PathKind::none;
    attributes = info.dwFileAttributes;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::folder;
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? PathKind::other : PathKind::file;
}

bool listFolder(const std::string& path, std::vector<FolderEntry>& entries, std::string& error) {
  entries.clear();
  std::wstring pattern;
  if (!widen(path, pattern)) {
    error = systemMessage(ERROR_INVALID_NAME);
    return false;
  }
  // "C:" alone is the current folder of drive C, and takes no separator before its pattern.
  if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') {
    pattern += L'\\';
  }
  pattern += L'*';
  if (!systemForm(pattern)) {
    error = systemMessage(::GetLastError());
    return false;
  }
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A drive's top folder has no "." to find when it is empty.
    if (code == ERROR_FILE_NOT_FOUND) return true;
    error = systemMessage(code);
    return false;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries.push_back({narrow(found.cFileName), !directory,
                       directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0});
  } while (::FindNextFileW(find, &found));
  const DWORD code = ::GetLastError();
  ::FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    error = systemMessage(code);
    return false;
  }
  return true;
}

std::string foldCase(std::string_view path) {
  std::wstring wide;
  if (!widen(std::string(path), wide)) return std::string(path);
  // The invariant locale's upper case is the ordinal one, as the file systems fold names; each
  // UTF-16 unit maps to one, so the length stays.
  std::wstring upper(wide.size(), L'\0');
  const int size = static_cast<int>(wide.size());
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size, upper.data(),
                      size, nullptr, nullptr, 0) != size) {
    return std::string(path);
  }
  return narrow(upper.c_str());
}

bool expandsWildcards() {
  return true;
}

}  // namespace platform
