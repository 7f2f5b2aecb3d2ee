// Starts a program as other Windows programs start texbatch.exe, and says how it ended:
//   launcher MODE SECONDS OUT COMMAND-LINE
// MODE is one of
//   hidden          CREATE_NO_WINDOW: a console without a window, as .NET's CreateNoWindow and
//                   Node's windowsHide start a program;
//   captured        the same, with standard output and error into a pipe that the launcher
//                   reads into OUT and standard input the launcher's own, as a mod manager or
//                   a build tool captures what a program says;
//   detached        DETACHED_PROCESS: no console and no standard streams, as a service starts one;
//   console         CREATE_NEW_CONSOLE: a console window of its own, as Explorer gives a program
//                   started by a double-click or a drop;
//   console-hidden  the same, with the window asked to start hidden (SW_HIDE).
// The launcher waits up to SECONDS for the program to end; if it has not, it presses Enter on
// the program's console, as a user would, and waits up to SECONDS more; then it ends the
// program. It prints one line: "ended by itself, status N", "ended after a key, status N" or
// "did not end".
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Mode {
  const wchar_t* name;
  DWORD flags;
  bool captured;
  bool hiddenWindow;
};

constexpr Mode kModes[] = {
    {L"hidden", CREATE_NO_WINDOW, false, false},
    {L"captured", CREATE_NO_WINDOW, true, false},
    {L"detached", DETACHED_PROCESS, false, false},
    {L"console", CREATE_NEW_CONSOLE, false, false},
    {L"console-hidden", CREATE_NEW_CONSOLE, false, true},
};

// The launcher's own standard output, kept before it leaves its console for the program's.
HANDLE output = INVALID_HANDLE_VALUE;

void say(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Copies what the program writes into its pipe to OUT until the program's end closes it.
struct Capture {
  HANDLE pipe;
  HANDLE file;
};
DWORD WINAPI copyPipe(void* context) {
  const Capture& capture = *static_cast<Capture*>(context);
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(capture.pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    DWORD written = 0;
    ::WriteFile(capture.file, buffer, got, &written, nullptr);
  }
  return 0;
}

// Enter, pressed and let go, on the console of the process.
bool pressEnter(DWORD process) {
  ::FreeConsole();
  if (!::AttachConsole(process)) return false;
  const HANDLE input =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD key[2] = {};
  for (int i = 0; i < 2; ++i) {
    key[i].EventType = KEY_EVENT;
    key[i].Event.KeyEvent.bKeyDown = i == 0;
    key[i].Event.KeyEvent.wRepeatCount = 1;
    key[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    key[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  const bool pressed = input != INVALID_HANDLE_VALUE &&
                       ::WriteConsoleInputW(input, key, 2, &written) && written == 2;
  if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
  ::FreeConsole();
  return pressed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (argc != 5) {
    say("usage: launcher MODE SECONDS OUT COMMAND-LINE");
    return 2;
  }
  const Mode* mode = nullptr;
  for (const Mode& candidate : kModes) {
    if (std::wcscmp(candidate.name, argv[1]) == 0) mode = &candidate;
  }
  const DWORD wait = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) * 1000;
  if (mode == nullptr || wait == 0) {
    say("unknown mode or no time to wait");
    return 2;
  }

  STARTUPINFOW start{};
  start.cb = sizeof start;
  if (mode->hiddenWindow) {
    start.dwFlags |= STARTF_USESHOWWINDOW;
    start.wShowWindow = SW_HIDE;
  }
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE reader = nullptr, writer = nullptr, out = INVALID_HANDLE_VALUE, copier = nullptr;
  Capture capture{};
  if (mode->captured) {
    out =
        ::CreateFileW(argv[3], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE || !::CreatePipe(&reader, &writer, &inherited, 0)) {
      say("cannot make the pipe or OUT");
      return 2;
    }
    ::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    start.dwFlags |= STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = writer;
    start.hStdError = writer;
  }
  std::wstring command = argv[4];
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, mode->captured, mode->flags,
                        nullptr, nullptr, &start, &process)) {
    say("cannot start it: error " + std::to_string(::GetLastError()));
    return 2;
  }
  if (mode->captured) {
    ::CloseHandle(writer);
    capture = {reader, out};
    copier = ::CreateThread(nullptr, 0, copyPipe, &capture, 0, nullptr);
  }

  bool keyed = false;
  DWORD ended = ::WaitForSingleObject(process.hProcess, wait);
  if (ended != WAIT_OBJECT_0) {
    keyed = true;
    pressEnter(process.dwProcessId);
    ended = ::WaitForSingleObject(process.hProcess, wait);
  }
  if (ended != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  // A program the ended one started may still hold the pipe; what it writes later is not waited
  // for.
  if (copier != nullptr && ::WaitForSingleObject(copier, wait) == WAIT_OBJECT_0) {
    ::CloseHandle(copier);
    ::CloseHandle(reader);
    ::CloseHandle(out);
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  if (ended != WAIT_OBJECT_0) {
    say("did not end");
  } else {
    say(std::string(keyed ? "ended after a key" : "ended by itself") + ", status " +
        std::to_string(status));
  }
  return 0;
}
