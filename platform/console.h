// The console and the dialog: the tools' text out, their arguments and keys in, the open-file
// dialog and the closing pause. One implementation per system stands behind this header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Writes console text to standard output at once, so it is on the screen before any wait. On a
// terminal each frame byte 0xB0 is shown as the shade glyph U+2591, as a CP437 console shows it;
// into a file or a pipe the bytes go out unchanged.
void writeConsole(std::string_view bytes);

// The standard stream a text goes to.
enum class Stream { out, error };

// For texbatch: writes UTF-8 text to standard output or error at once. On a Windows console it
// goes out as UTF-16 through the console's own call, so that every name reads right whatever the
// code page; into a file or a pipe, and on Linux, the bytes go out as they are (on Windows with
// the "\r\n" line ends of a text stream). false when the reader of a pipe went away, which ends
// the batch. On Windows any other failure loses the text without ending it: a process started
// without the stream (detached) has no one to tell.
bool writeText(Stream stream, std::string_view utf8);

// Run first: a standard stream the caller closed (`texbatch ... >&-`) is opened on the null
// device, so that no file the program opens takes its number and receives its text. Nothing on
// Windows, where a missing standard handle is never given to a file.
void holdStandardStreams();

// The program's arguments, its own name first. On Windows they are taken from the wide command
// line and held as UTF-8, whatever the ANSI code page can show; elsewhere they are argv as given.
std::vector<std::string> commandLine(int argc, const char* const* argv);

// Whether a quote inside an argument came from a backslash before a quote: on Windows, whose
// rules read "my mods\" -r as the one argument `my mods" -r` (and no name holds a quote); never
// elsewhere, where the shell has split the line.
bool quoteCameFromBackslash();

// One character from standard input, or -1 at end of input.
int readChar();

// All of standard input up to its end, as the bytes that were sent (on Windows a file or a pipe
// is read without the text stream's changes, so that UTF-16 arrives whole); false when a read
// failed.
bool readAllInput(std::string& bytes);

// Text in the code page that the command processor writes into a file (`dir /b > list.txt`), as
// UTF-8: on Windows the console's code page, or the OEM one without a console; elsewhere,
// where paths are bytes, the bytes as they are. false when they are not text of that code page.
bool fromConsoleText(std::string_view bytes, std::string& utf8);

// The one filter pair that a tool's open-file dialog offers.
struct FileFilter {
  std::string_view description;
  std::string_view patterns;
};

// The open-file dialog. true with the chosen path, which names an existing file; false for
// "no file" (cancelled, failed, or a path that does not fit the dialog's 260-byte buffer).
bool chooseFile(const FileFilter& filter, std::string& path);

// The closing pause: shows its prompt, waits for one key, ends the line.
void pause();

// Whether standard error is a terminal (a console on Windows), where a progress bar may be drawn.
bool errorIsTerminal();

// Whether someone waits at a console window that closes with the process: on Windows, one
// started by a double-click or by files dropped on its icon, alone on a console whose window was
// not made hidden and whose input is standard input. Never for a program started hidden or
// detached, or with standard input from a file or a pipe, and never elsewhere.
bool ownsConsole();

}  // namespace platform
