// The Windows platform layer driven one call per run, for tests under wine (tests/wine/
// platform_test.sh):
//   pipe <name> <served> <limit>   serves <served> bytes on the named pipe \\.\pipe\<name> and
//                                  reads it through openInput, readHead (28 bytes) and readInput
//                                  up to <limit>: prints "read <count>". A server of fewer
//                                  bytes than the limit then ends the stream, one of more keeps
//                                  it open until the reader is done
//   serve <name> <file>            serves the file's bytes to one reader of \\.\pipe\<name>:
//                                  prints "ready" once the pipe is there, and ends once the
//                                  reader has closed it or read it all
//   write <path> <bytes>           writeFile of one piece of that many bytes from memory: prints
//                                  "ok", or the system's error code and "fail"
//   write-held <folder> <threads>  writeFile on that many threads at once, each of a file in the
//                                  folder whose bytes stop coming after the first part: prints
//                                  "ready" once every file is being written, then waits
//   hold <file>                    opens the file for reading as a game does (others may read
//                                  it, not delete it) and holds it: prints "held", waits until
//                                  a write to it is under way (its temporary file is in its
//                                  folder) or 20 s have passed, holds on for 300 ms, lets go
//   names <folder>                 paths parted and joined, and the real paths and identities of
//                                  the files in the folder (Real\Mixed.TGA, a.tga and A.tga,
//                                  which the caller made): prints each case that fails, then
//                                  "ok" when none did
#define NOMINMAX
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/pathnames.h"

namespace {

int readFromPipe(const std::string& name, std::size_t served, std::uint64_t limit) {
  const std::string path = "\\\\.\\pipe\\" + name;
  const HANDLE pipe = ::CreateNamedPipeA(path.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  // A writer of at least the limit stays connected until the reader is done, so that a reader
  // that waits for more than the limit waits for ever; a shorter one ends the stream.
  std::atomic<bool> done{served < limit};
  std::thread server([&] {
    if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
    const std::vector<std::uint8_t> bytes(served, 7);
    DWORD written = 0;
    ::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Every byte reaches the reader before the end does: disconnecting drops what is unread.
    ::FlushFileBuffers(pipe);
    while (!done) ::Sleep(10);
    ::DisconnectNamedPipe(pipe);
  });
  platform::InputFile file;
  platform::InputBytes bytes;
  std::uint8_t head[28];
  bool ok = !platform::openInput(path, file).failed() && !platform::readHead(file, head).failed() &&
            !platform::readInput(file, limit, false, bytes).failed();
  done = true;
  server.join();
  ::CloseHandle(pipe);
  if (!ok) return 4;
  std::printf("read %zu\n", bytes.bytes.size());
  return 0;
}

int serve(const std::string& name, const std::string& from) {
  std::vector<char> bytes;
  if (std::FILE* in = std::fopen(from.c_str(), "rb")) {
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in))
      bytes.push_back(static_cast<char>(c));
    std::fclose(in);
  }
  const std::string path = "\\\\.\\pipe\\" + name;
  const HANDLE pipe = ::CreateNamedPipeA(path.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  std::puts("ready");
  std::fflush(stdout);
  if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return 3;
  DWORD written = 0;
  ::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // Returns once the reader has taken every byte or closed its end.
  ::FlushFileBuffers(pipe);
  ::CloseHandle(pipe);
  return 0;
}

int writeBytes(const std::string& path, std::size_t count) {
  const std::vector<std::uint8_t> bytes(count, 1);
  const platform::Piece piece = platform::fromMemory(bytes);
  const platform::FileError error = platform::writeFile(path, {&piece, 1});
  if (error.failed()) std::printf("code %u\n", static_cast<unsigned>(error.code));
  std::puts(error.failed() ? "fail" : "ok");
  return 0;
}

// A made piece that gives one part and then never another: the write stays under way.
std::atomic<int> started{0};
std::span<const std::uint8_t> heldPart(void*, std::uint64_t offset) {
  static const std::uint8_t part[65536] = {};
  if (offset == 0) return part;
  ++started;
  ::Sleep(INFINITE);
  return {};
}

// Whether a write's temporary file (.tex-*.tmp) is in the folder.
bool writeUnderWay(const std::string& folder) {
  WIN32_FIND_DATAA found{};
  const HANDLE find = ::FindFirstFileA((folder + "\\.tex-*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return true;
}

int hold(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  std::puts("held");
  std::fflush(stdout);
  const std::string folder(platform::folderOf(path).empty() ? "." : platform::folderOf(path));
  for (int waited = 0; waited < 20000 && !writeUnderWay(folder); waited += 10) ::Sleep(10);
  ::Sleep(300);
  ::CloseHandle(file);
  return 0;
}

int writeHeld(const std::string& folder, int threads) {
  for (int t = 0; t < threads; ++t) {
    std::thread([folder, t] {
      const platform::Piece piece = platform::madeWhileWriting({heldPart, nullptr, 1 << 20});
      (void)platform::writeFile(folder + "\\t" + std::to_string(t), {&piece, 1});
    }).detach();
  }
  while (started < threads) ::Sleep(10);
  std::puts("ready");
  std::fflush(stdout);
  ::Sleep(INFINITE);
  return 0;
}

int failures = 0;

void expect(bool holds, const std::string& what) {
  if (holds) return;
  std::printf("FAILED: %s\n", what.c_str());
  ++failures;
}

void expectEqual(const std::string& got, const std::string& want, const std::string& what) {
  expect(got == want, what + ": \"" + got + "\", not \"" + want + "\"");
}

int names(const std::string& folder) {
  struct Parts {
    const char* path;
    const char* folder;
    const char* name;
  };
  for (const Parts& c :
       {Parts{"mods\\sub\\x.tga", "mods\\sub", "x.tga"},
        Parts{"mods/sub/x.tga", "mods/sub", "x.tga"}, Parts{"C:\\x.tga", "C:\\", "x.tga"},
        Parts{"C:x.tga", "C:", "x.tga"}, Parts{"C:\\", "C:\\", ""},
        Parts{"\\\\srv\\share\\x", "\\\\srv\\share\\", "x"},
        Parts{"\\\\?\\C:\\a\\x", "\\\\?\\C:\\a", "x"}, Parts{"x.tga", "", "x.tga"}}) {
    expectEqual(std::string(platform::folderOf(c.path)), c.folder,
                std::string("folderOf ") + c.path);
    expectEqual(std::string(platform::fileNameOf(c.path)), c.name,
                std::string("fileNameOf ") + c.path);
  }
  expectEqual(platform::joinPath("mods/sub", "x.tga"), "mods/sub/x.tga", "joinPath with /");
  expectEqual(platform::joinPath("mods\\sub", "x.tga"), "mods\\sub\\x.tga", "joinPath with \\");
  expectEqual(platform::joinPath("mods", "x.tga"), "mods\\x.tga", "joinPath by default");
  expectEqual(platform::joinPath("C:", "x.tga"), "C:x.tga", "joinPath after a drive");

  // The part that exists in its own case, the rest as given, no \\?\ in front.
  const std::string real = platform::realPath(folder + "\\real\\mixed.tga");
  expect(real.ends_with("\\Real\\Mixed.TGA"), "realPath of an existing file: " + real);
  expect(!real.starts_with("\\\\?\\"), "realPath keeps no \\\\?\\: " + real);
  const std::string fresh = platform::realPath(folder + "/REAL/new/../x.tga");
  expect(fresh.ends_with("\\Real\\x.tga"), "realPath of a new file: " + fresh);
  expect(platform::sameFile(folder + "\\real\\mixed.tga", folder + "/REAL/MIXED.TGA"),
         "one file by two spellings");
  expect(!platform::sameFile(folder + "\\a.tga", folder + "\\A.tga"),
         "a.tga and A.tga, which the folder tells apart");
  expect(!platform::linkAt(folder + "\\a.tga").link, "a plain file is no link");
  const std::string full = platform::fullPath(folder + "/real/./x/../CON.tga");
  expect(full.ends_with("\\real\\CON.tga") && !full.starts_with("\\\\"),
         "fullPath by names, CON a name: " + full);
  std::puts(failures == 0 ? "ok" : "failed");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string action = argc > 1 ? argv[1] : "";
  if (action == "pipe" && argc == 5) {
    return readFromPipe(argv[2], std::strtoull(argv[3], nullptr, 10),
                        std::strtoull(argv[4], nullptr, 10));
  }
  if (action == "serve" && argc == 4) return serve(argv[2], argv[3]);
  if (action == "write" && argc == 4)
    return writeBytes(argv[2], std::strtoull(argv[3], nullptr, 10));
  if (action == "write-held" && argc == 4) return writeHeld(argv[2], std::atoi(argv[3]));
  if (action == "hold" && argc == 3) return hold(argv[2]);
  if (action == "names" && argc == 3) return names(argv[2]);
  return 2;
}
