// What the tools need from the system: the console, the open-file dialog, the closing pause and
// file output. One implementation file per platform stands behind this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Writes console text to standard output at once, so it is on the screen before any wait. On a
// terminal each frame byte 0xB0 is shown as the shade glyph U+2591, as a CP437 console shows it;
// into a file or a pipe the bytes go out unchanged.
void writeConsole(std::string_view bytes);

// One character from standard input, or -1 at end of input.
int readChar();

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

// One piece of an output file: the bytes in memory, or, when source is set, length bytes of
// that open file from offset on. A source that ends early gives zeros for the bytes it lacks,
// as every short input does. Copied pieces need not pass through the program's memory.
struct Piece {
  std::span<const std::uint8_t> bytes;
  std::FILE* source = nullptr;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

inline Piece fromMemory(std::span<const std::uint8_t> bytes) {
  return {bytes, nullptr, 0, 0};
}
inline Piece fromFile(std::FILE* source, std::uint64_t offset, std::uint64_t length) {
  return {{}, source, offset, length};
}

// Writes the pieces one after another into a new file beside path and, once it is whole, puts it
// in path's place. false when any step fails: then no new file is left behind and a file that
// was at path is untouched. A file replaced keeps its permission bits; a link is followed.
bool writeFile(const std::string& path, std::span<const Piece> pieces);

// Memory for large byte buffers, released with releaseBytes; nullptr when it cannot be had.
// Large buffers are laid on huge pages where the system offers them: a conversion touches every
// byte once, and first-touch page faults would otherwise cost more than the conversion.
std::uint8_t* allocateBytes(std::size_t size);
void releaseBytes(std::uint8_t* bytes);

struct ReleaseBytes {
  void operator()(std::uint8_t* bytes) const { releaseBytes(bytes); }
};

// For texbatch. The program's arguments after its name, in UTF-8: on Windows from the wide
// command line, whatever the code page; elsewhere as given.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Whether standard error is a terminal (a console on Windows), where a progress bar may be drawn.
bool errorIsTerminal();

// Whether the process is alone on its console: on Windows, started by a double-click or by
// files dropped on its icon, so that the console closes with the process. Never elsewhere.
bool ownsConsole();

}  // namespace platform
