// What the tools need from the system: the console, the open-file dialog, the closing pause and
// file output. One implementation file per platform stands behind this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// Creates or empties the file at path and writes the pieces one after another. false when any
// step fails; a partly written file is removed then.
bool writeFile(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces);

// Memory for large byte buffers, released with releaseBytes; nullptr when it cannot be had.
// Large buffers are laid on huge pages where the system offers them: a conversion touches every
// byte once, and first-touch page faults would otherwise cost more than the conversion.
std::uint8_t* allocateBytes(std::size_t size);
void releaseBytes(std::uint8_t* bytes);

struct ReleaseBytes {
  void operator()(std::uint8_t* bytes) const { releaseBytes(bytes); }
};

}  // namespace platform
