// The converters' edge to the file system: the input stream, buffers sized from headers, and
// the output names made from the input's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace convert {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Input {
  std::unique_ptr<std::FILE, CloseFile> file;
};

bool openInput(const std::string& path, Input& input);

// Reads bytes.size() bytes. A file that ends early leaves the missing bytes as zeros, and the
// conversion goes on with them; the result says whether every byte came from the file.
bool readOrZero(Input& input, std::span<uint8_t> bytes);

// Skips count bytes; false when the file ends first.
bool skipBytes(Input& input, std::size_t count);

// Reads on until the file ends or limit bytes are in hand; false when the memory runs out.
bool readRest(Input& input, std::size_t limit, std::vector<uint8_t>& bytes);

// A byte buffer whose bytes start undefined: every use fills it whole before reading it, which
// spares a pass of zeros over images of up to 2 GB.
struct Buffer {
  std::unique_ptr<uint8_t, platform::ReleaseBytes> bytes;
  std::size_t size = 0;
  std::span<uint8_t> span() const { return {bytes.get(), size}; }
};

// Sizes a buffer; false when the memory cannot be had.
bool allocate(Buffer& buffer, int64_t size);
bool allocate(std::vector<uint8_t>& buffer, int64_t size);

// Output names replace characters counted from the end of the input path; the ending itself is
// never examined. texout: the last three characters become "tga". texin: they become "wpc" or
// "xbx", and the fifth from the end becomes "2". Characters are counted as the system counts
// them in a path (platform::characterStart); namesOutput says whether the input has enough.
inline constexpr std::size_t kMinExportPath = 3;
inline constexpr std::size_t kMinImportPath = 5;
bool namesOutput(std::string_view input, std::size_t characters);
std::string exportName(std::string_view input);
std::string importName(std::string_view input, bool pc);

}  // namespace convert
