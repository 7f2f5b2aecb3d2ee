// Inside the platform layer only: what the shared file code (files.cpp) asks of each system, and
// what it offers the per-system files in return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/files.h"

namespace platform::detail {

// --- given by each system ---

// One write of at most size bytes to the open file: how many went out (0 makes no progress).
FileError writeSome(std::intptr_t handle, const std::uint8_t* bytes, std::size_t size,
                    std::size_t& written);

// One read of at most size bytes from where the stream stands: how many came, 0 at its end.
FileError readSome(std::intptr_t handle, std::uint8_t* into, std::size_t size, std::size_t& got);

// A regular file's first size bytes, fewer where it ends or a read fails. A fault only when the
// file cannot be read from its start at all.
FileError readFromStart(std::intptr_t handle, std::uint8_t* into, std::size_t size,
                        std::size_t& got);

// Up to size bytes of a regular file from offset on, fewer where it ends; a fault when a read
// fails.
FileError readAt(std::intptr_t handle, std::uint64_t offset, std::uint8_t* into, std::size_t size,
                 std::size_t& got);

// The pages of a mapped window, read in before its write and dropped after it.
void populateWindow(const std::uint8_t* bytes, std::size_t size);
void dropWindow(const std::uint8_t* bytes, std::size_t size);

// Leaves a regular file's first size bytes in a read-only mapping where the system lets one
// outlive the file's closing; false where it does not, or cannot now.
bool mapFromStart(std::intptr_t handle, std::size_t size, InputBytes& bytes);

// Leaves a regular file's first size bytes in a mapping that the program may read, where a part
// the file loses meanwhile reads as zeros; false where the system offers none.
bool mapForReading(std::intptr_t handle, std::size_t size, InputBytes& bytes);

// The system's error for memory that cannot be had.
FileError outOfMemory();

// An error code of the system (errno, GetLastError) with the fault it stands for.
FileError systemError(std::uint32_t code);

// --- given by files.cpp ---

// The fault that a system's error code stands for, in that system's table; other when the table
// lacks it.
struct CodeFault {
  std::uint32_t code;
  FileFault fault;
};
FileError errorOf(std::uint32_t code, std::span<const CodeFault> table);

// Writes all the bytes, in calls of a bounded size; a write that makes no progress fails.
FileError writeAll(std::intptr_t handle, std::span<const std::uint8_t> bytes);

// The pieces one after another; bytes that lie in a mapping of an input go out a window at a
// time.
FileError writePieces(std::intptr_t handle, std::span<const Piece> pieces);

// Reads until into is full or the stream ends; a read that fails ends it as its end would.
// Returns the bytes read.
std::size_t readFully(std::intptr_t handle, std::span<std::uint8_t> into);

// Keeps a mapping made by readInput known to writePieces and copyPieceBytes until forgetMapping,
// with the file it maps (kept open, or -1), which forgetMapping gives back to be closed.
void rememberMapping(const std::uint8_t* bytes, std::size_t size, std::intptr_t handle);
std::intptr_t forgetMapping(const std::uint8_t* bytes);

}  // namespace platform::detail
