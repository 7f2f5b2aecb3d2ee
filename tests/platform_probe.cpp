// Drives one platform call per run so tests can watch it as a real process:
//   console <text>                      writeConsole(text)
//   choose                              chooseFile, then two readChar codes
//   pause                               pause between two lines
//   pause-termios                       pause, then whether the terminal settings came back
//   write <path> <piece>...             writeFile; a piece "<offset,length,file" is copied from
//                                       a file read by readInput
//   write-new <path> <piece>...         writeFile that never replaces (Existing::refuse)
//   write-limited <bytes> <path> <piece>...  writeFile under a file size limit
//   write-threads <folder> <threads> <files>  writeFile on that many threads at once, each
//                                       writing files <folder>/t<thread>-<file> of its own text
//   write-here <folder> <files>         the same on this thread, then endWrites, then the
//                                       number of entries the folder holds while it lives on
//   watch <log> now|held <folder>[:r]...  a watch on the folders (":r" recursive) with the stop
//                                       caught; "ready", then each event, one line each,
//                                       appended to log, until "stopped"; held: no event is read
//                                       until a file <log>.go appears
//   open <path>                         openInput and readInput
//   read-refused <path>                 openInput, then readHead through a descriptor that may
//                                       not read the file
//   unprivileged <action>...            the action, as user nobody when run as root
// The file calls print ok or fail; a fault's name and the system's text go to standard error.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/watch.h"

namespace {

bool sameSettings(const termios& a, const termios& b) {
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

// A made piece's text, handed out `step` bytes at a time (step 0: an empty part, a maker that
// fails).
struct Made {
  std::string_view text;
  std::size_t step = 0;
};

std::span<const std::uint8_t> madePart(void* context, std::uint64_t offset) {
  const Made& made = *static_cast<const Made*>(context);
  const std::string_view part = made.text.substr(offset, made.step);
  return {reinterpret_cast<const std::uint8_t*>(part.data()), part.size()};
}

// A piece "<offset,length,file" is the file read by readInput as only copied bytes, which
// writeFile then takes from a mapping of it where the system keeps one: its bytes from offset
// on, then zeros for the part of length that the file lacks. A piece "~step,text" is the text
// made while the file is written, step bytes at a time.
platform::FileError writePieces(const std::string& path, int count, char** args,
                                platform::Existing existing = platform::Existing::replace) {
  std::vector<platform::Piece> pieces;
  std::vector<std::unique_ptr<platform::InputBytes>> sources;
  std::vector<std::unique_ptr<Made>> made;
  for (int i = 0; i < count; ++i) {
    const std::string_view piece = args[i];
    if (piece.starts_with('~')) {
      char* end = nullptr;
      const std::size_t step = std::strtoull(args[i] + 1, &end, 10);
      made.push_back(std::make_unique<Made>(Made{end + 1, step}));
      pieces.push_back(
          platform::madeWhileWriting({madePart, made.back().get(), made.back()->text.size()}));
      continue;
    }
    if (piece.starts_with('<')) {
      char* end = nullptr;
      const std::uint64_t offset = std::strtoull(args[i] + 1, &end, 10);
      const std::uint64_t length = std::strtoull(end + 1, &end, 10);
      platform::InputFile file;
      sources.push_back(std::make_unique<platform::InputBytes>());
      if (const platform::FileError error = platform::openInput(end + 1, file); error.failed()) {
        return error;
      }
      if (const platform::FileError error =
              platform::readInput(file, offset + length, true, *sources.back());
          error.failed()) {
        return error;
      }
      const std::span<const std::uint8_t> bytes = sources.back()->bytes;
      const std::size_t from = std::min<std::size_t>(offset, bytes.size());
      const std::span<const std::uint8_t> present = bytes.subspan(from);
      pieces.push_back({present, length - present.size()});
      continue;
    }
    pieces.push_back(
        {.bytes = {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}});
  }
  return platform::writeFile(path, pieces, existing);
}

// The text of file k of thread t, long enough that writes overlap.
std::string threadText(int thread, int file) {
  std::string text;
  for (int i = 0; i < 4096; ++i) text += std::to_string(thread) + "-" + std::to_string(file) + ";";
  return text;
}

bool writeOnThreads(const std::string& folder, int threads, int files) {
  std::vector<std::thread> workers;
  std::vector<char> ok(static_cast<std::size_t>(threads), 1);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int k = 0; k < files; ++k) {
        const std::string text = threadText(t, k);
        const platform::Piece piece =
            platform::fromMemory({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        const std::string path = folder + "/t" + std::to_string(t) + "-" + std::to_string(k);
        if (platform::writeFile(path, {&piece, 1}).failed()) ok[static_cast<std::size_t>(t)] = 0;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return std::all_of(ok.begin(), ok.end(), [](char each) { return each != 0; });
}

bool writeHere(const std::string& folder, int files) {
  for (int k = 0; k < files; ++k) {
    const std::string text = threadText(0, k);
    const platform::Piece piece =
        platform::fromMemory({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (platform::writeFile(folder + "/t0-" + std::to_string(k), {&piece, 1}).failed()) {
      return false;
    }
  }
  platform::endWrites();
  const auto entries = std::distance(std::filesystem::directory_iterator(folder),
                                     std::filesystem::directory_iterator());
  platform::writeConsole(std::to_string(entries) + "\n");
  return true;
}

const char* faultName(platform::FileFault fault) {
  using platform::FileFault;
  switch (fault) {
    case FileFault::none:
      return "none";
    case FileFault::notFound:
      return "notFound";
    case FileFault::permissionDenied:
      return "permissionDenied";
    case FileFault::readOnlyFile:
      return "readOnlyFile";
    case FileFault::readOnlyFileSystem:
      return "readOnlyFileSystem";
    case FileFault::noSpace:
      return "noSpace";
    case FileFault::inUse:
      return "inUse";
    case FileFault::pathTooLong:
      return "pathTooLong";
    case FileFault::exists:
      return "exists";
    case FileFault::fileTooLarge:
      return "fileTooLarge";
    case FileFault::isFolder:
      return "isFolder";
    case FileFault::notFolder:
      return "notFolder";
    case FileFault::noMemory:
      return "noMemory";
    case FileFault::stopped:
      return "stopped";
    case FileFault::outside:
      return "outside";
    case FileFault::watchLimit:
      return "watchLimit";
    case FileFault::other:
      return "other";
  }
  return "?";
}

// Appends a line to the log at once, so that the test sees it while the probe still runs.
void logLine(const std::string& log, const std::string& line) {
  if (std::FILE* out = std::fopen(log.c_str(), "a")) {
    std::fputs((line + "\n").c_str(), out);
    std::fclose(out);
  }
}

int watchFolders(const std::string& log, bool held, int count, char** args) {
  std::vector<platform::WatchedFolder> folders;
  for (int i = 0; i < count; ++i) {
    std::string path = args[i];
    const bool recursive = path.ends_with(":r");
    if (recursive) path.resize(path.size() - 2);
    folders.push_back({path, recursive});
  }
  platform::WatchError error;
  const platform::Watch watch = platform::openWatch(folders, error);
  if (watch == nullptr) {
    logLine(log,
            "failed " + error.path + ": cannot watch it: " + platform::systemText(error.error));
    return 1;
  }
  platform::catchStop();
  logLine(log, "ready");
  const std::string go = log + ".go";
  while (held && ::access(go.c_str(), F_OK) != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (;;) {
    std::vector<platform::WatchEvent> events;
    const platform::Wait wait =
        platform::waitForEvents(*watch, std::chrono::milliseconds(-1), events);
    for (const platform::WatchEvent& event : events) {
      const char* kind = event.change == platform::Change::written       ? "written "
                         : event.change == platform::Change::folderAdded ? "folder "
                                                                         : "lost";
      logLine(log, kind + event.path);
    }
    if (wait == platform::Wait::stopped) {
      logLine(log, platform::stopRequested() ? "stopped" : "stopped without a request");
      return 0;
    }
    if (wait == platform::Wait::failed) {
      logLine(log, "failed");
      return 1;
    }
  }
}

int report(bool ok) {
  platform::writeConsole(ok ? "ok\n" : "fail\n");
  return 0;
}

int report(const platform::FileError& error) {
  if (error.failed()) {
    const std::string why =
        std::string(faultName(error.fault)) + ": " + platform::systemText(error) + "\n";
    std::fputs(why.c_str(), stderr);
  }
  return report(!error.failed());
}

platform::FileError openAndRead(const std::string& path) {
  platform::InputFile file;
  if (const platform::FileError error = platform::openInput(path, file); error.failed()) {
    return error;
  }
  platform::InputBytes bytes;
  return platform::readInput(file, 1024, false, bytes);
}

// A read that fails from the file's start on is a fault, not an empty file.
platform::FileError readRefused(const std::string& path) {
  platform::InputFile file;
  if (const platform::FileError error = platform::openInput(path, file); error.failed()) {
    return error;
  }
  const int writeOnly = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (writeOnly < 0) return {platform::FileFault::other, static_cast<std::uint32_t>(errno)};
  ::close(static_cast<int>(file.handle));
  file.handle = writeOnly;
  std::uint8_t head[28];
  return platform::readHead(file, head);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "unprivileged") {
    // Root may write where the permissions say no one may.
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 3;
    --argc;
    ++argv;
  }
  if (argc < 2) return 2;
  const std::string_view action = argv[1];
  if (action == "console" && argc == 3) {
    platform::writeConsole(argv[2]);
    return 0;
  }
  if (action == "choose" && argc == 2) {
    const platform::FileFilter filter{"IMG File (*.img *img.wpc *img.xbx)",
                                      "*.img;*img.wpc;*img.xbx"};
    std::string path;
    if (platform::chooseFile(filter, path)) {
      platform::writeConsole("chosen:" + path + "\n");
    } else {
      platform::writeConsole("none\n");
    }
    const int first = platform::readChar();
    const int second = platform::readChar();
    platform::writeConsole(std::to_string(first) + " " + std::to_string(second) + "\n");
    return 0;
  }
  if (action == "pause" && argc == 2) {
    platform::writeConsole("before\n");
    platform::pause();
    platform::writeConsole("after\n");
    return 0;
  }
  if (action == "pause-termios" && argc == 2) {
    termios before{};
    if (::tcgetattr(STDIN_FILENO, &before) != 0) return 3;
    platform::pause();
    termios after{};
    if (::tcgetattr(STDIN_FILENO, &after) != 0) return 3;
    platform::writeConsole(sameSettings(before, after) ? "restored\n" : "changed\n");
    return 0;
  }
  if (action == "watch" && argc >= 5) {
    return watchFolders(argv[2], std::string_view(argv[3]) == "held", argc - 4, argv + 4);
  }
  if (action == "write" && argc >= 3) return report(writePieces(argv[2], argc - 3, argv + 3));
  if (action == "write-new" && argc >= 3) {
    return report(writePieces(argv[2], argc - 3, argv + 3, platform::Existing::refuse));
  }
  if (action == "open" && argc == 3) return report(openAndRead(argv[2]));
  if (action == "read-refused" && argc == 3) return report(readRefused(argv[2]));
  if (action == "write-here" && argc == 4) return report(writeHere(argv[2], std::atoi(argv[3])));
  if (action == "write-threads" && argc == 5) {
    return report(writeOnThreads(argv[2], std::atoi(argv[3]), std::atoi(argv[4])));
  }
  if (action == "write-limited" && argc >= 4) {
    // Past the limit write(2) fails with EFBIG instead of raising SIGXFSZ.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    if (::getrlimit(RLIMIT_FSIZE, &previous) != 0) return 3;
    const rlim_t limit = std::strtoull(argv[2], nullptr, 10);
    const rlimit size{limit, previous.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) return 3;
    const platform::FileError error = writePieces(argv[3], argc - 4, argv + 4);
    // Standard output may be a file too; the report must not hit the limit.
    ::setrlimit(RLIMIT_FSIZE, &previous);
    return report(error);
  }
  return 2;
}
