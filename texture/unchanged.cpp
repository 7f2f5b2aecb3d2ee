#include "texture/unchanged.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/mapped.h"

namespace texture {
namespace {

constexpr std::size_t kChunk = 1 << 20;

uint64_t totalSize(std::span<const platform::Piece> pieces) {
  uint64_t total = 0;
  for (const platform::Piece& piece : pieces)
    total += piece.bytes.size() + piece.made.length + piece.zeros;
  return total;
}

// A regular file opened (in the long form on Windows) with its size.
bool openRegular(const std::string& path, platform::InputFile& file) {
  return !platform::openInput(path, file).failed() && file.regular;
}

// The file's next bytes against `want`, a chunk at a time, so that even the largest output is
// compared in little memory.
struct Comparer {
  platform::InputFile& file;
  uint64_t at = 0;
  std::vector<uint8_t> chunk = std::vector<uint8_t>(kChunk);
  std::vector<uint8_t> window = std::vector<uint8_t>(kChunk);

  // Bytes that may lie in a mapping of the input, read through a window of their own.
  bool sameAsInput(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), window.size());
      const std::span<uint8_t> part = std::span(window).first(n);
      if (!platform::copyPieceBytes(bytes.first(n), part) || !same(part)) return false;
      bytes = bytes.subspan(n);
    }
    return true;
  }

  bool same(std::span<const uint8_t> want) {
    while (!want.empty()) {
      const std::span<uint8_t> part = std::span(chunk).first(std::min(want.size(), chunk.size()));
      std::size_t got = 0;
      if (platform::readPart(file, at, part, got).failed() || got != part.size() ||
          !std::equal(part.begin(), part.end(), want.begin())) {
        return false;
      }
      at += got;
      want = want.subspan(got);
    }
    return true;
  }

  // Nothing past what was compared: the file did not grow meanwhile.
  bool ended() {
    uint8_t past = 0;
    std::size_t got = 0;
    return !platform::readPart(file, at, std::span(&past, 1), got).failed() && got == 0;
  }
};

}  // namespace

bool holdsExactly(const std::string& path, std::span<const platform::Piece> pieces) {
  platform::InputFile file;
  if (!openRegular(path, file) || file.size != totalSize(pieces)) return false;
  Comparer compare{file};
  static constexpr std::array<uint8_t, 4096> kZeros{};
  for (const platform::Piece& piece : pieces) {
    if (!compare.sameAsInput(piece.bytes)) return false;
    for (uint64_t offset = 0; offset < piece.made.length;) {
      std::span<const uint8_t> part = piece.made.part(piece.made.context, offset);
      part = part.first(
          static_cast<std::size_t>(std::min<uint64_t>(part.size(), piece.made.length - offset)));
      if (part.empty() || !compare.same(part)) return false;
      offset += part.size();
    }
    for (uint64_t left = piece.zeros; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, kZeros.size()));
      if (!compare.same(std::span(kZeros).first(n))) return false;
      left -= n;
    }
  }
  return compare.ended();
}

std::optional<uint64_t> sameBytes(const std::string& a, const std::string& b) {
  platform::InputFile one;
  platform::InputFile other;
  if (!openRegular(a, one) || !openRegular(b, other) || one.size != other.size) {
    return std::nullopt;
  }
  Comparer compare{one};
  std::vector<uint8_t> window(kChunk);
  for (uint64_t at = 0; at < other.size;) {
    const std::span<uint8_t> part = std::span(window).first(
        static_cast<std::size_t>(std::min<uint64_t>(other.size - at, window.size())));
    std::size_t got = 0;
    if (platform::readPart(other, at, part, got).failed() || got != part.size() ||
        !compare.same(part)) {
      return std::nullopt;
    }
    at += got;
  }
  Comparer rest{other, other.size};
  if (!compare.ended() || !rest.ended()) return std::nullopt;
  return one.size;
}

}  // namespace texture
