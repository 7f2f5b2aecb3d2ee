// The file code that is the same on every system: the walk over an output's pieces, the stream
// reader and its limit, the record of the inputs' mappings. Each system's file gives the calls
// it stands on (files_system.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/cpu.h"
#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/mapped.h"

namespace platform {
namespace detail {
namespace {

// Huge pieces go out in writes of a few MiB: far below the systems' per-call caps (a DWORD count
// on Windows), and short enough that Ctrl-C, whose handler may wait for a write to return (as
// under wine), acts at once.
constexpr std::size_t kMaxWriteChunk = std::size_t{4} << 20;

// Bytes of a file mapping go out a window at a time: each window's pages are read in by one
// call before its write, which costs far less than a fault per page, and dropped after it, so
// that resident memory stays at one window. Only the system's write reads them, so a file cut
// short meanwhile fails the write instead of faulting the program.
constexpr std::size_t kMappedWindow = std::size_t{16} << 20;

// A stream's length is not known: it is read a chunk at a time.
constexpr std::size_t kStreamChunk = std::size_t{1} << 20;

// The mappings that readInput made and that are still in use.
struct Mapping {
  const std::uint8_t* bytes;
  std::size_t size;
  std::intptr_t handle;  // the file, kept open so that its bytes can be read safely, or -1
};
std::mutex mappingsLock;
std::vector<Mapping> mappings;

// The mapping that holds all the bytes, if any.
std::optional<Mapping> mappingOf(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::lock_guard<std::mutex> hold(mappingsLock);
  const auto found = std::find_if(mappings.begin(), mappings.end(), [&](const Mapping& mapping) {
    const auto begin = reinterpret_cast<std::uintptr_t>(mapping.bytes);
    return at >= begin && at - begin <= mapping.size && bytes.size() <= mapping.size - (at - begin);
  });
  if (found == mappings.end()) return std::nullopt;
  return *found;
}

bool inMapping(std::span<const std::uint8_t> bytes) {
  return mappingOf(bytes).has_value();
}

FileError writeZeros(std::intptr_t handle, std::uint64_t count) {
  static const std::uint8_t kZeros[64 * 1024] = {};
  while (count > 0) {
    const std::size_t chunk =
        count < sizeof kZeros ? static_cast<std::size_t>(count) : sizeof kZeros;
    if (const FileError error = writeAll(handle, {kZeros, chunk}); error.failed()) return error;
    count -= chunk;
  }
  return {};
}

// A made piece in the parts its maker gives; a part that is empty or runs past the piece's
// length fails the write.
FileError writeMade(std::intptr_t handle, const MadeBytes& made) {
  for (std::uint64_t at = 0; at < made.length;) {
    const std::span<const std::uint8_t> part = made.part(made.context, at);
    if (part.empty() || part.size() > made.length - at) return {FileFault::other, 0};
    if (const FileError error = writeAll(handle, part); error.failed()) return error;
    at += part.size();
  }
  return {};
}

// Mapped bytes bound for a place in the output that lies 1 to 31 bytes past their own place
// modulo kWriteAlignment (a TGA's pixels going into an IMG: 10 bytes) are copied slowly by the
// system's write on some processors (platform::shiftedCopySlow). They go out through a buffer
// laid halfway between the two places, so that its read from the file and its write each copy
// with a shift of 32 or more: two fast copies cost less than the one slow copy (64 MiB: 49 ms
// against 67, a copy of the file 38). The read is from the file, never through the mapping, so
// a file cut short meanwhile fails the write as the mapped write would.
constexpr std::size_t kStageBytes = std::size_t{256} << 10;
constexpr std::uint64_t kSlowShifts = kWriteAlignment / 2;

// How far the output place lies past the input place, modulo kWriteAlignment.
std::uint64_t shiftOf(std::uint64_t inputAt, std::uint64_t outputAt) {
  return (outputAt - inputAt) % kWriteAlignment;
}

bool stagedIsFaster(std::uint64_t shift) {
  return shift != 0 && shift < kSlowShifts && shiftedCopySlow();
}

FileError writeStaged(std::intptr_t handle, std::intptr_t input, std::uint64_t inputAt,
                      std::uint64_t shift, std::uint64_t count) {
  std::vector<std::uint8_t> stage;
  try {
    stage.resize(kStageBytes + kWriteAlignment);
  } catch (const std::exception&) {
    return outOfMemory();
  }
  std::uint8_t* const base =
      stage.data() + placedFor(stage.data(), inputAt + kSlowShifts + shift / 2);
  for (std::uint64_t done = 0; done < count;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kStageBytes, count - done));
    std::size_t got = 0;
    if (const FileError error = readAt(input, inputAt + done, base, want, got); error.failed()) {
      return error;
    }
    if (got != want) return {FileFault::other, 0};
    if (const FileError error = writeAll(handle, {base, want}); error.failed()) return error;
    done += want;
  }
  return {};
}

FileError writeMapped(std::intptr_t handle, const Mapping& mapping,
                      std::span<const std::uint8_t> bytes, std::uint64_t outputAt) {
  const auto inputAt = static_cast<std::uint64_t>(bytes.data() - mapping.bytes);
  if (const std::uint64_t shift = shiftOf(inputAt, outputAt);
      mapping.handle != -1 && stagedIsFaster(shift)) {
    return writeStaged(handle, mapping.handle, inputAt, shift, bytes.size());
  }
  for (std::size_t at = 0; at < bytes.size();) {
    const std::span<const std::uint8_t> window =
        bytes.subspan(at, std::min(kMappedWindow, bytes.size() - at));
    populateWindow(window.data(), window.size());
    const FileError error = writeAll(handle, window);
    dropWindow(window.data(), window.size());
    if (error.failed()) return error;
    at += window.size();
  }
  return {};
}

// A stream's bytes up to its end or limit: those readHead took, then the rest.
FileError readStream(InputFile& file, std::uint64_t limit, InputBytes& bytes) {
  std::vector<std::uint8_t> data = std::move(file.consumed);
  if (data.size() > limit) data.resize(static_cast<std::size_t>(limit));
  bool ended = data.size() >= limit;
  while (!ended) {
    const std::size_t start = data.size();
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, limit - start));
    try {
      data.resize(start + want);
    } catch (const std::exception&) {
      return outOfMemory();
    }
    const std::size_t got = readFully(file.handle, {data.data() + start, want});
    data.resize(start + got);
    ended = got < want || data.size() >= limit;
  }
  bytes.streamed = std::move(data);
  bytes.bytes = bytes.streamed;
  return {};
}

FileError readRegular(InputFile& file, std::uint64_t limit, bool copyOnly, InputBytes& bytes) {
  const std::uint64_t wanted = std::min(file.size, limit);
  if (wanted > SIZE_MAX) return outOfMemory();
  const auto size = static_cast<std::size_t>(wanted);
  if (!file.consumed.empty()) {
    // A small file, read whole by readHead.
    bytes.streamed = std::move(file.consumed);
    if (bytes.streamed.size() > size) bytes.streamed.resize(size);
    bytes.bytes = bytes.streamed;
    return {};
  }
  if (copyOnly && size > 0 && mapFromStart(file.handle, size, bytes)) return {};
  bytes.memory.reset(allocateBytes(size));
  if (bytes.memory == nullptr) return outOfMemory();
  std::size_t got = 0;
  const FileError error = readFromStart(file.handle, bytes.memory.get(), size, got);
  bytes.bytes = {bytes.memory.get(), got};
  return error;
}

}  // namespace

FileError errorOf(std::uint32_t code, std::span<const CodeFault> table) {
  const auto known = std::find_if(table.begin(), table.end(),
                                  [&](const CodeFault& entry) { return entry.code == code; });
  return {known == table.end() ? FileFault::other : known->fault, code};
}

FileError writeAll(std::intptr_t handle, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    const FileError error =
        writeSome(handle, bytes.data(), std::min(bytes.size(), kMaxWriteChunk), written);
    if (error.failed()) return error;
    // A write that makes no progress would loop for ever.
    if (written == 0) return {FileFault::other, 0};
    bytes = bytes.subspan(written);
  }
  return {};
}

namespace {

// A file this small goes out in a single write: its pieces are gathered first, which costs less
// than a system call a piece.
constexpr std::uint64_t kGatheredBytes = std::uint64_t{64} << 10;

// The pieces one after another in `into`, when they are all in memory and few enough bytes;
// false, and nothing gathered, otherwise. A made part that is empty or too long fails.
bool gathered(std::span<const Piece> pieces, std::vector<std::uint8_t>& into, FileError& error) {
  std::uint64_t total = 0;
  for (const Piece& piece : pieces) {
    if (inMapping(piece.bytes)) return false;
    total += piece.bytes.size() + piece.made.length + piece.zeros;
    if (total > kGatheredBytes) return false;
  }
  into.reserve(static_cast<std::size_t>(total));
  for (const Piece& piece : pieces) {
    into.insert(into.end(), piece.bytes.begin(), piece.bytes.end());
    for (std::uint64_t at = 0; piece.made.part != nullptr && at < piece.made.length;) {
      const std::span<const std::uint8_t> part = piece.made.part(piece.made.context, at);
      if (part.empty() || part.size() > piece.made.length - at) {
        error = {FileFault::other, 0};
        return true;
      }
      into.insert(into.end(), part.begin(), part.end());
      at += part.size();
    }
    into.resize(into.size() + static_cast<std::size_t>(piece.zeros), 0);
  }
  return true;
}

}  // namespace

FileError writePieces(std::intptr_t handle, std::span<const Piece> pieces) {
  std::vector<std::uint8_t> small;
  if (FileError error{}; gathered(pieces, small, error)) {
    return error.failed() ? error : writeAll(handle, small);
  }
  std::uint64_t at = 0;  // where the piece goes in the output
  for (const Piece& piece : pieces) {
    const std::optional<Mapping> mapping = mappingOf(piece.bytes);
    FileError error =
        mapping ? writeMapped(handle, *mapping, piece.bytes, at) : writeAll(handle, piece.bytes);
    if (!error.failed() && piece.made.part != nullptr) error = writeMade(handle, piece.made);
    if (!error.failed()) error = writeZeros(handle, piece.zeros);
    if (error.failed()) return error;
    at += piece.bytes.size() + piece.made.length + piece.zeros;
  }
  return {};
}

std::size_t readFully(std::intptr_t handle, std::span<std::uint8_t> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    std::size_t n = 0;
    if (readSome(handle, into.data() + got, into.size() - got, n).failed() || n == 0) break;
    got += n;
  }
  return got;
}

void rememberMapping(const std::uint8_t* bytes, std::size_t size, std::intptr_t handle) {
  const std::lock_guard<std::mutex> hold(mappingsLock);
  mappings.push_back({bytes, size, handle});
}

std::intptr_t forgetMapping(const std::uint8_t* bytes) {
  const std::lock_guard<std::mutex> hold(mappingsLock);
  std::intptr_t handle = -1;
  std::erase_if(mappings, [&](const Mapping& mapping) {
    if (mapping.bytes != bytes) return false;
    handle = mapping.handle;
    return true;
  });
  return handle;
}

}  // namespace detail

// Up to this size a regular file's head is read with the rest of the file.
constexpr std::uint64_t kWholeHeadBytes = std::uint64_t{64} << 10;

FileError readHead(InputFile& file, std::span<std::uint8_t> head) {
  std::fill(head.begin(), head.end(), std::uint8_t{0});
  if (file.handle == -1 && file.consumed.empty()) return {};
  if (file.regular && file.consumed.empty() &&
      (file.size > kWholeHeadBytes || file.size <= head.size())) {
    std::size_t got = 0;
    return detail::readFromStart(file.handle, head.data(), head.size(), got);
  }
  // A small file is read whole at once: the bytes readInput reads next cost no second call.
  if (file.regular && file.consumed.empty()) {
    file.consumed.resize(static_cast<std::size_t>(file.size));
    std::size_t got = 0;
    const FileError error =
        detail::readFromStart(file.handle, file.consumed.data(), file.consumed.size(), got);
    file.consumed.resize(got);
    if (error.failed()) return error;
  }
  if (!file.regular && file.consumed.size() < head.size()) {
    const std::size_t start = file.consumed.size();
    file.consumed.resize(head.size());
    file.consumed.resize(start +
                         detail::readFully(file.handle, std::span(file.consumed).subspan(start)));
  }
  std::copy_n(file.consumed.begin(), std::min(head.size(), file.consumed.size()), head.begin());
  return {};
}

bool readWhole(const InputFile& file) {
  return file.regular && !file.consumed.empty() && file.consumed.size() == file.size;
}

void holdInput(InputFile& file, std::vector<std::uint8_t> bytes) {
  closeInput(file);
  file.regular = true;
  file.size = bytes.size();
  file.consumed = std::move(bytes);
}

void passInput(InputFile& from, InputFile& to) {
  closeInput(to);
  to.handle = std::exchange(from.handle, -1);
  to.regular = from.regular;
  to.size = from.size;
  to.consumed = std::move(from.consumed);
  from.consumed.clear();
}

FileError readPart(InputFile& file, std::uint64_t offset, std::span<std::uint8_t> into,
                   std::size_t& got) {
  got = 0;
  if (file.handle == -1 || !file.regular) return {FileFault::other, 0};
  return detail::readAt(file.handle, offset, into.data(), into.size(), got);
}

FileError readInput(InputFile& file, std::uint64_t limit, bool copyOnly, InputBytes& bytes) {
  bytes = {};
  if (file.handle == -1 && file.consumed.empty()) return {};
  const FileError error = file.regular ? detail::readRegular(file, limit, copyOnly, bytes)
                                       : detail::readStream(file, limit, bytes);
  closeInput(file);
  return error;
}

bool copyPieceBytes(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> into) {
  if (into.size() != bytes.size()) return false;
  const std::optional<detail::Mapping> mapping = detail::mappingOf(bytes);
  if (!mapping) {
    std::copy(bytes.begin(), bytes.end(), into.begin());
    return true;
  }
  if (mapping->handle == -1) return false;
  const auto offset = static_cast<std::uint64_t>(bytes.data() - mapping->bytes);
  std::size_t got = 0;
  return !detail::readAt(mapping->handle, offset, into.data(), into.size(), got).failed() &&
         got == into.size();
}

FileError readInputMapped(InputFile& file, std::uint64_t limit, InputBytes& bytes) {
  // Below this a read costs less than setting up and tearing down the mapping.
  constexpr std::uint64_t kMappedReadBytes = std::uint64_t{256} << 10;
  const std::uint64_t wanted = std::min(file.size, limit);
  if (file.handle != -1 && file.regular && wanted >= kMappedReadBytes && wanted <= SIZE_MAX) {
    bytes = {};
    if (detail::mapForReading(file.handle, static_cast<std::size_t>(wanted), bytes)) {
      closeInput(file);
      return {};
    }
  }
  return readInput(file, limit, false, bytes);
}

}  // namespace platform
