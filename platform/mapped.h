// Inputs left in mappings of their files, for the conversions' fast paths: bytes that
// readInput left in a copy-only mapping are looked at only through copyPieceBytes (texbatch
// compares an output with the pieces it would be written from), and bytes the conversion reads
// itself may stay mapped too, judged again by the file's size before they are trusted. The
// system's side keeps a registry of those mappings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/files.h"

namespace platform {

// Copies bytes of an InputBytes (or any bytes) into `into`, of the same size, so that the program
// may look at them: bytes that lie in a copy-only mapping are read from the file itself, so that a
// file cut short meanwhile gives false instead of faulting the program.
bool copyPieceBytes(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> into);

// readInput for bytes that the program reads itself. A large regular file may stay in a private
// mapping (Linux) instead of being copied into memory: bytes that the file loses while it is
// mapped then read as zeros, as those of a file short from the start do, and never fault the
// program.
FileError readInputMapped(InputFile& file, std::uint64_t limit, InputBytes& bytes);

// For bytes that readInputMapped left in a mapping: the size the file has now, when that is less
// than was mapped (the file was cut short since, and the bytes it lost read as zeros); nothing
// when the file still holds them all, or the bytes are not in such a mapping.
std::optional<std::uint64_t> mappedInputShrankTo(const InputBytes& bytes);

}  // namespace platform
