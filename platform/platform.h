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

// The program's arguments, its own name first. On Windows they are taken from the wide command
// line and held as UTF-8, whatever the ANSI code page can show; elsewhere they are argv as given.
std::vector<std::string> commandLine(int argc, const char* const* argv);

// Where the last count characters of a path begin, as a byte offset into it; npos when the path
// has fewer characters. The system's own unit: a byte on Linux, whose paths are bytes; a
// character of the UTF-8 form on Windows, whose paths are characters.
std::size_t characterStart(std::string_view path, std::size_t count);

// Opens an existing file for reading in binary mode; nullptr when it cannot be opened or is a
// folder (some systems open a folder as if it were an empty file).
std::FILE* openForReading(const std::string& path);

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

}  // namespace platform
