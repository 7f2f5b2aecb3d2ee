// What the tools need from the system: the console, the open-file dialog, the closing pause and
// file input and output. One implementation file per platform stands behind this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Memory for large byte buffers, released with releaseBytes; nullptr when it cannot be had.
// Large buffers are laid on huge pages where the system offers them: a conversion touches every
// byte once, and first-touch page faults would otherwise cost more than the conversion.
std::uint8_t* allocateBytes(std::size_t size);
void releaseBytes(std::uint8_t* bytes);

struct ReleaseBytes {
  void operator()(std::uint8_t* bytes) const { releaseBytes(bytes); }
};

// Bytes made while the file is written, so that no buffer need hold them all: part(context,
// offset) gives the bytes from offset on, as many as it makes at once (at least one for every
// offset below length), valid until its next call.
struct MadeBytes {
  std::span<const std::uint8_t> (*part)(void* context, std::uint64_t offset) = nullptr;
  void* context = nullptr;
  std::uint64_t length = 0;
};

// One piece of an output file: bytes, made bytes, then as many zero bytes (the part of a short
// input that was never there). Bytes of an InputBytes read with copyOnly are passed to the system's
// write as they are and never read by the program itself.
struct Piece {
  std::span<const std::uint8_t> bytes;
  std::uint64_t zeros = 0;
  MadeBytes made{};     // after the bytes and before the zeros, when part is set
  bool mapped = false;  // bytes lie in an InputBytes mapping (see markMapped)
};

inline Piece fromMemory(std::span<const std::uint8_t> bytes) {
  return {bytes, 0};
}
inline Piece madeWhileWriting(MadeBytes made) {
  return {{}, 0, made};
}

// An input file, opened by openInput. readInput reads it in full and closes it, so that the
// output may then replace it on every system; going out of scope closes it too.
struct InputFile;
void closeInput(InputFile& file);
struct InputFile {
  std::intptr_t handle = -1;  // the system's open file; -1 once closed
  bool regular = false;       // a regular file, whose size is known and whose bytes stay put
  std::uint64_t size = 0;     // regular files: the size when opened
  std::vector<std::uint8_t> consumed;  // other inputs (pipes, devices): what readHead took
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { closeInput(*this); }
};

// false when the path names nothing that can be opened for reading, or a folder.
bool openInput(const std::string& path, InputFile& file);

// The input's first head.size() bytes, zeros past its end. A regular file is left as it was; a
// stream's bytes are kept for readInput, which gives them again.
void readHead(InputFile& file, std::span<std::uint8_t> head);

struct ReleaseMapping {
  std::size_t size = 0;
  void operator()(const std::uint8_t* bytes) const;
};

// An input's bytes as readInput read them.
struct InputBytes {
  std::span<const std::uint8_t> bytes;
  std::unique_ptr<std::uint8_t, ReleaseBytes> memory;
  std::unique_ptr<const std::uint8_t, ReleaseMapping> mapping;
  std::vector<std::uint8_t> streamed;
};

// Marks the pieces whose bytes lie in the input's mapping, so that writeFile takes them from it
// a window at a time and keeps resident memory small.
inline void markMapped(const InputBytes& input, std::span<Piece> pieces) {
  if (input.mapping == nullptr) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(input.mapping.get());
  const std::uintptr_t end = begin + input.mapping.get_deleter().size;
  for (Piece& piece : pieces) {
    const auto at = reinterpret_cast<std::uintptr_t>(piece.bytes.data());
    if (!piece.bytes.empty() && at >= begin && at + piece.bytes.size() <= end) piece.mapped = true;
  }
}

// Reads the input from its start up to its end or limit bytes, whichever comes first, and closes
// it. Pipes and devices are read as streams until they end. copyOnly promises that the program
// reads none of the bytes but only hands them to writeFile: a regular file may then stay in a
// read-only mapping where the system allows one to outlive its file's closing (Linux), so that
// the bytes go from page cache to page cache; a file cut short meanwhile fails that write
// instead of faulting the program. false when the memory cannot be had.
bool readInput(InputFile& file, std::uint64_t limit, bool copyOnly, InputBytes& bytes);

// Writes the pieces one after another into a new file beside path and, once it is whole, puts it
// in path's place. false when any step fails: then no new file is left behind and a file that
// was at path is untouched. A file replaced keeps its permission bits; a link is followed.
bool writeFile(const std::string& path, std::span<const Piece> pieces);

// For texbatch. Whether writeFile may run on several threads at once; where it may not, the
// caller writes one file at a time.
bool writesConcurrently();

// Whether standard error is a terminal (a console on Windows), where a progress bar may be drawn.
bool errorIsTerminal();

// Whether the process is alone on its console: on Windows, started by a double-click or by
// files dropped on its icon, so that the console closes with the process. Never elsewhere.
bool ownsConsole();

}  // namespace platform
