// The console on Linux: standard input and output; the open-file dialog is a prompt on standard
// error, the pause reads one key from the terminal.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files_system.h"
#include "platform/signals_linux.h"

namespace platform {
namespace {

// The open-file dialog's buffer: 259 characters and the terminating NUL.
constexpr std::size_t kDialogPathLimit = 260;

// Console text has nowhere to say that it could not be written.
void writeTo(int fd, std::string_view text) {
  (void)detail::writeAll(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool stdoutIsTerminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return terminal;
}

void writeError(std::string_view text) {
  writeTo(STDERR_FILENO, text);
}

// Reads one line through stdio, so that readChar continues right after it. Keeps at most limit
// bytes but consumes the whole line. false at end of input before any byte.
bool readLine(std::string& line, std::size_t limit, bool& tooLong) {
  line.clear();
  tooLong = false;
  bool any = false;
  for (;;) {
    const int c = std::getchar();
    if (c == EOF) return any;
    any = true;
    if (c == '\n') break;
    if (line.size() < limit) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
  if (!tooLong && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// A console pastes a dragged file's path in quotes ("..." or '...'): one pair around the whole
// line is taken off, and nothing else.
void takeOffQuotes(std::string& line) {
  if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
      line.back() == line.front()) {
    line = line.substr(1, line.size() - 2);
  }
}

bool isRegularFile(const std::string& path) {
  // A NUL inside the line cannot be part of a file name.
  if (path.find('\0') != std::string::npos) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One key straight from the terminal in raw mode. Bytes stdio buffered earlier are not a key
// press, so fd 0 is read directly.
void waitForKeyOnTerminal() {
  struct termios original {};
  if (::tcgetattr(STDIN_FILENO, &original) != 0) {
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    return;
  }
  struct termios raw = original;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  detail::saveTerminal(original);
  detail::SignalGuard guard{};
  detail::installSignalGuard(guard);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // Keys such as the arrows send several bytes; the rest must not reach the shell afterwards.
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    while (::tcsetattr(STDIN_FILENO, TCSANOW, &original) != 0 && errno == EINTR) {
    }
  }
  detail::removeSignalGuard(guard);
  detail::forgetTerminal();
}

}  // namespace

void writeConsole(std::string_view bytes) {
  // Anything a caller put through stdio must come out before these bytes.
  std::fflush(stdout);
  if (!stdoutIsTerminal()) {
    writeTo(STDOUT_FILENO, bytes);
    return;
  }
  static constexpr char kShade[] = "\xE2\x96\x91";
  std::string shown;
  shown.reserve(bytes.size() < 4096 ? bytes.size() * 3 : 4096 * 3);
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) == 0xB0) {
      shown.append(kShade, 3);
    } else {
      shown.push_back(c);
    }
    if (shown.size() >= 4096) {
      writeTo(STDOUT_FILENO, shown);
      shown.clear();
    }
  }
  writeTo(STDOUT_FILENO, shown);
}

bool writeText(Stream stream, std::string_view utf8) {
  std::FILE* const file = stream == Stream::out ? stdout : stderr;
  return std::fwrite(utf8.data(), 1, utf8.size(), file) == utf8.size() && std::fflush(file) == 0;
}

void holdStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, the ones below it being open by now.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened > STDERR_FILENO) ::close(opened);
  }
}

std::vector<std::string> commandLine(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

bool quoteCameFromBackslash() {
  return false;
}

int readChar() {
  const int c = std::getchar();
  return c == EOF ? -1 : c;
}

bool readAllInput(std::string& bytes) {
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
    bytes.append(buffer, n);
  return std::ferror(stdin) == 0;
}

bool fromConsoleText(std::string_view bytes, std::string& utf8) {
  utf8.assign(bytes);
  return true;
}

bool chooseFile(const FileFilter& filter, std::string& path) {
  std::string prompt = "Open file [";
  prompt.append(filter.description);
  prompt.append("]: ");
  std::string line;
  for (;;) {
    writeError(prompt);
    bool tooLong = false;
    // Room for the quotes around a path that fits.
    if (!readLine(line, kDialogPathLimit + 2, tooLong)) {
      writeError("\n");
      return false;
    }
    takeOffQuotes(line);
    if (line.empty() || tooLong || line.size() >= kDialogPathLimit) return false;
    if (isRegularFile(line)) {
      path = line;
      return true;
    }
    struct stat info {};
    const bool isDirectory = line.find('\0') == std::string::npos &&
                             ::stat(line.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    writeError(isDirectory ? "Not a file: " : "File not found: ");
    writeError(line);
    writeError("\n");
  }
}

void pause() {
  writeConsole("Press any key to continue . . . ");
  if (::isatty(STDIN_FILENO) == 1) {
    waitForKeyOnTerminal();
  } else {
    std::getchar();
  }
  writeConsole("\n");
}

bool errorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

bool ownsConsole() {
  return false;
}

}  // namespace platform
