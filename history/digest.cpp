/*
 * Hashes bytes in 32-byte blocks, each split over four independent 64-bit lanes that are folded
 * into one sum only at the end. Bytes short of a block wait in the digester until later ones fill
 * it, so how the input is cut does not change the result. The piecewise digest feeds the same
 * digester through a bounded window, in the order bytes, made bytes, zeros.
 */
#include "history/digest.h"

#include <algorithm>
#include <vector>

#include "platform/mapped.h"

namespace history {
namespace {

// The store names its folders by these sums and compares recorded ones, so changing either
// constant orphans the versions already kept.
constexpr std::uint64_t kMultiplier = 0xa5c49540f66ffcbb;
constexpr std::uint64_t kFinal = 0xb99d30927b376ea7;

std::uint64_t rotated(std::uint64_t x, int bits) {
  return x << bits | x >> (64 - bits);
}

// Little-endian on every host: bytes 01 02 and six zeros give 0x0201.
std::uint64_t word(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Each bit of the input reaches every bit of the result.
std::uint64_t spread(std::uint64_t x) {
  x ^= x >> 31;
  x *= kFinal;
  x ^= x >> 29;
  x *= kMultiplier;
  return x ^ x >> 32;
}

}  // namespace

void Digester::block(const std::uint8_t* bytes) {
  for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
    lanes_[lane] = rotated(lanes_[lane] ^ word(bytes + lane * 8) * kMultiplier, 27) * kFinal;
  }
}

void Digester::add(std::span<const std::uint8_t> bytes) {
  size_ += bytes.size();
  if (filled_ != 0) {
    const std::size_t n = std::min(bytes.size(), kBlock - filled_);
    std::copy_n(bytes.begin(), n, pending_.begin() + static_cast<std::ptrdiff_t>(filled_));
    filled_ += n;
    bytes = bytes.subspan(n);
    // Still short of a block: going on would reach the copy below, which restarts pending_ and
    // would lose the bytes held.
    if (filled_ < kBlock) return;
    block(pending_.data());
    filled_ = 0;
  }
  // With 20 bytes held, adding 50 uses 12 above, 32 here, and leaves 6 pending.
  for (; bytes.size() >= kBlock; bytes = bytes.subspan(kBlock)) block(bytes.data());
  std::copy(bytes.begin(), bytes.end(), pending_.begin());
  filled_ = bytes.size();
}

Digest Digester::finish() const {
  // The last bytes, zeros after them, as one more block; the count tells them from real zeros.
  Digester last = *this;
  if (filled_ != 0) {
    std::fill(last.pending_.begin() + static_cast<std::ptrdiff_t>(filled_), last.pending_.end(),
              std::uint8_t{0});
    last.block(last.pending_.data());
  }
  // Folding the lanes in turn makes their order count.
  std::uint64_t sum = spread(size_ ^ kMultiplier);
  for (const std::uint64_t lane : last.lanes_) sum = spread(sum ^ lane);
  return {sum, size_};
}

Digest digestOf(std::span<const std::uint8_t> bytes) {
  Digester digester;
  digester.add(bytes);
  return digester.finish();
}

bool digestOfPieces(std::span<const platform::Piece> pieces, Digest& digest) {
  Digester digester;
  std::vector<std::uint8_t> window(std::size_t{1} << 20);
  for (const platform::Piece& piece : pieces) {
    for (std::span<const std::uint8_t> bytes = piece.bytes; !bytes.empty();) {
      const std::size_t n = std::min(bytes.size(), window.size());
      const std::span<std::uint8_t> part = std::span(window).first(n);
      if (!platform::copyPieceBytes(bytes.first(n), part)) return false;
      digester.add(part);
      bytes = bytes.subspan(n);
    }
    for (std::uint64_t offset = 0; offset < piece.made.length;) {
      std::span<const std::uint8_t> part = piece.made.part(piece.made.context, offset);
      part = part.first(static_cast<std::size_t>(
          std::min<std::uint64_t>(part.size(), piece.made.length - offset)));
      // An empty part would never advance offset, so it ends the digest as a failure.
      if (part.empty()) return false;
      digester.add(part);
      offset += part.size();
    }
    // The window may still hold copied bytes.
    if (piece.zeros != 0) std::fill(window.begin(), window.end(), std::uint8_t{0});
    for (std::uint64_t left = piece.zeros; left > 0;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, window.size()));
      digester.add(std::span(window).first(n));
      left -= n;
    }
  }
  digest = digester.finish();
  return true;
}

}  // namespace history
