// What the fuzz targets share: a folder of the process's own for the converters' files, whole
// file reads and writes, and the check that turns a broken promise into a crash libFuzzer keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// A fresh folder under $TMPDIR (or /tmp), made on first use and removed with everything in it
// when the process exits normally. Each fuzzer process has its own, so jobs never collide.
const std::string& scratchDir();

bool writeBytes(const std::string& path, const uint8_t* data, std::size_t size);
// false when the file is missing; bytes is then empty.
bool readBytes(const std::string& path, std::vector<uint8_t>& bytes);
void removeFile(const std::string& path);

// Prints what failed and aborts, so libFuzzer saves the input.
void check(bool ok, const char* what);

// Little-endian u16 at offset, or 0 for bytes past the input's end (the converters read a short
// header as zeros).
uint32_t u16At(const uint8_t* data, std::size_t size, std::size_t offset);

// Whether a header declares sides that the converters accept but that are too large to fuzz
// fast: such images are mostly zeros read past the input's end.
bool tooSlow(uint64_t width, uint64_t height);

}  // namespace fuzzsupport
