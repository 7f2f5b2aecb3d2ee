// A file's bytes summed up in 64 bits and their count, to tell the versions of a file apart: not a
// defence against anyone who makes two files alike on purpose, only against chance and damage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/files.h"

namespace history {

struct Digest {
  std::uint64_t sum = 0;
  std::uint64_t size = 0;
  bool operator==(const Digest&) const = default;
};

// Bytes taken in pieces of any length give the digest of all of them one after another.
class Digester {
 public:
  void add(std::span<const std::uint8_t> bytes);
  Digest finish() const;

 private:
  static constexpr std::size_t kBlock = 32;  // four lanes of eight bytes
  void block(const std::uint8_t* bytes);
  std::array<std::uint64_t, 4> lanes_ = {0x85366ba22e88bf33, 0x9bb576151edcb7e5, 0xbc933d760d2906ab,
                                         0xc801dc15d1ee081f};
  std::array<std::uint8_t, kBlock> pending_{};
  std::size_t filled_ = 0;
  std::uint64_t size_ = 0;
};

Digest digestOf(std::span<const std::uint8_t> bytes);

// The digest of what writeFile would write from the pieces: their bytes (read through
// platform::copyPieceBytes, as they may lie in a mapping of an input), made bytes and zeros.
// false when bytes of an input could not be read (the input was cut short meanwhile).
bool digestOfPieces(std::span<const platform::Piece> pieces, Digest& digest);

}  // namespace history
