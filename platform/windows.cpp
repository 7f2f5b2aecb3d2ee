// The Windows side of the platform layer: the console is standard input and output in text mode,
// the open-file dialog is the common dialog of comdlg32, the pause is the command processor's.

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

#include "platform/platform.h"

namespace platform {
namespace {

// The open-file dialog's buffer: 259 characters and the terminating NUL.
constexpr DWORD kDialogPathLimit = 260;

// OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY.
constexpr DWORD kDialogFlags = 0x81004;

// The record's shorter layout, which ends with lpTemplateName (OPENFILENAME_SIZE_VERSION_400A):
// 76 bytes on 32-bit, 136 on 64-bit. A size the system does not know for the build's target
// makes the dialog fail at once with CDERR_STRUCTSIZE.
constexpr DWORD kDialogRecordSize =
    offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(OPENFILENAMEA::lpTemplateName);
static_assert(kDialogRecordSize == (sizeof(void*) == 8 ? 136 : 76));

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

bool writePieces(HANDLE file, std::span<const Piece> pieces) {
  for (const Piece& piece : pieces) {
    if (!writeAll(file, piece.bytes.data(), piece.bytes.size()) || !writeZeros(file, piece.zeros)) {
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

// The path as the wide-character calls take it: its bytes read in the ANSI code page, as the "A"
// calls read them. Its folder is then found in the wide form, where the second byte of a
// double-byte character cannot pass for a '\'.
bool widen(const std::string& path, std::wstring& wide) {
  if (path.empty() || path.size() > INT_MAX || path.find('\0') != std::string::npos) return false;
  const int size = static_cast<int>(path.size());
  const int count = ::MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
  if (count <= 0) return false;
  wide.assign(static_cast<std::size_t>(count), L'\0');
  return ::MultiByteToWideChar(CP_ACP, 0, path.data(), size, wide.data(), count) == count;
}

// The "A" calls refuse a path of MAX_PATH characters or more, where fopen may still take it. The
// wide calls take such a path up to 32767 characters in its full "\\?\" form.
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

// The folder part of a path, separator included; a drive-relative "C:name" keeps its "C:".
std::wstring folderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"/\\");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return std::wstring();
}

// A new file in the target's folder, so that the move that puts it in place stays on one volume.
// Its name is longer than the target's and may need the long form where the target did not.
HANDLE createTemporary(const std::wstring& target, std::wstring& temporary) {
  const std::wstring folder = folderOf(target);
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folder + L".tex-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(serial++) + L".tmp";
    if (!systemForm(temporary)) return INVALID_HANDLE_VALUE;
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

void writeConsole(std::string_view bytes) {
  // Standard output stays in text mode, so each "\n" reaches the console as "\r\n"; every other
  // byte, 0xB0 included, goes out unchanged for the console's code page to show.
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
  // the list.
  std::string filterList(filter.description);
  filterList.push_back('\0');
  filterList.append(filter.patterns);
  filterList.push_back('\0');

  char szFileName[kDialogPathLimit] = {};
  // No owner window, no starting folder, no title, no hook: every field not set here is 0.
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = kDialogRecordSize;
  ofn.lpstrFilter = filterList.c_str();
  ofn.lpstrFile = szFileName;
  ofn.nMaxFile = kDialogPathLimit;
  ofn.Flags = kDialogFlags;
  // Cancelled and failed (no display, a path too long for the buffer) both give no file.
  if (!::GetOpenFileNameA(&ofn) || szFileName[0] == '\0') return false;
  path = szFileName;
  return true;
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
  if (!widen(path, wide) || !systemForm(wide)) return false;
  // Others may go on reading the file, and even replace it, while it is read here.
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
    file.consumed.resize(start +
                         readFully(handleOf(file), file.consumed.data() + start, head.size() - start));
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
  if (!widen(path, target) || !systemForm(target)) return false;
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  std::wstring temporary;
  const HANDLE file = createTemporary(target, temporary);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = writePieces(file, pieces);
  if (!::CloseHandle(file)) ok = false;
  if (ok) ok = ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) ::DeleteFileW(temporary.c_str());
  return ok;
}

std::uint8_t* allocateBytes(std::size_t size) {
  return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

void releaseBytes(std::uint8_t* bytes) {
  std::free(bytes);
}

// msvcrt's own split of the wide command line, the one wmain would be given.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                              void* startInfo);

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  int startInfo = 0;
  if (__wgetmainargs(&count, &wide, &environment, 0, &startInfo) != 0 || wide == nullptr) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(length > 0 ? static_cast<std::size_t>(length) : 1u, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), length, nullptr, nullptr);
    arg.resize(arg.size() - 1);
    args.push_back(std::move(arg));
  }
  return args;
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
