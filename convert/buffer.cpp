/*
 * Gets memory with failure reported by return value, and treats input that ends too soon as if
 * zeros followed it. A piece borrows the bytes that are present and counts the zeros still owed,
 * so its input must outlive it; copyOrZero and joinPieces turn pieces into real bytes.
 */
#include "convert/internal/buffer.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace convert {

bool allocate(Buffer& buffer, int64_t size) {
  buffer.bytes.reset(platform::allocateBytes(static_cast<std::size_t>(size)));
  buffer.size = buffer.bytes != nullptr ? static_cast<std::size_t>(size) : 0;
  return buffer.bytes != nullptr;
}

// A negative size becomes a huge one in the cast and ends as length_error, hence the second catch.
bool allocate(std::vector<uint8_t>& buffer, int64_t size) {
  try {
    buffer.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// Subtracting only after the offset check avoids wrapping: with 100 bytes of input, offset 90 and
// count 30 give 10 bytes and 20 zeros.
platform::Piece pieceOf(std::span<const uint8_t> input, uint64_t offset, uint64_t count) {
  const uint64_t present =
      offset < input.size() ? std::min<uint64_t>(count, input.size() - offset) : 0;
  const std::span<const uint8_t> bytes =
      present == 0
          ? std::span<const uint8_t>()
          : input.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(present));
  return {bytes, count - present};
}

void copyOrZero(std::span<const uint8_t> input, uint64_t offset, std::span<uint8_t> out) {
  const platform::Piece piece = pieceOf(input, offset, out.size());
  std::copy(piece.bytes.begin(), piece.bytes.end(), out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(piece.bytes.size()), out.end(), uint8_t{0});
}

std::vector<uint8_t> joinPieces(std::span<const platform::Piece> pieces) {
  std::vector<uint8_t> joined;
  try {
    for (const platform::Piece& piece : pieces) {
      joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
      for (uint64_t at = 0; at < piece.made.length;) {
        const std::span<const uint8_t> part = piece.made.part(piece.made.context, at);
        // An empty part would never advance the loop, so it fails the whole join.
        if (part.empty()) return {};
        joined.insert(joined.end(), part.begin(), part.end());
        at += part.size();
      }
      joined.resize(joined.size() + static_cast<std::size_t>(piece.zeros));
    }
  } catch (const std::bad_alloc&) {
    return {};
  } catch (const std::length_error&) {
    return {};
  }
  return joined;
}

}  // namespace convert
