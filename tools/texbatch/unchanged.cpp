#include "tools/texbatch/unchanged.h"

#include <algorithm>
#include <cstdint>

namespace texbatch {
namespace {

uint64_t totalSize(std::span<const platform::Piece> pieces) {
  uint64_t total = 0;
  for (const platform::Piece& piece : pieces)
    total += piece.bytes.size() + piece.made.length + piece.zeros;
  return total;
}

}  // namespace

bool holdsExactly(const std::string& path, std::span<const platform::Piece> pieces) {
  platform::InputFile file;
  if (platform::openInput(path, file).failed() || !file.regular) return false;
  const uint64_t total = totalSize(pieces);
  if (file.size != total) return false;
  // Read into memory, never mapped: a file cut short meanwhile then only compares unequal.
  platform::InputBytes held;
  if (platform::readInput(file, total, false, held).failed() || held.bytes.size() != total)
    return false;
  std::span<const uint8_t> rest = held.bytes;
  const auto same = [&rest](std::span<const uint8_t> bytes) {
    const bool equal = std::equal(bytes.begin(), bytes.end(), rest.begin());
    rest = rest.subspan(bytes.size());
    return equal;
  };
  for (const platform::Piece& piece : pieces) {
    if (!same(piece.bytes)) return false;
    for (uint64_t offset = 0; offset < piece.made.length;) {
      std::span<const uint8_t> part = piece.made.part(piece.made.context, offset);
      part = part.first(
          static_cast<std::size_t>(std::min<uint64_t>(part.size(), piece.made.length - offset)));
      if (part.empty() || !same(part)) return false;
      offset += part.size();
    }
    const auto zeros = static_cast<std::size_t>(piece.zeros);
    if (!std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(zeros),
                     [](uint8_t b) { return b == 0; }))
      return false;
    rest = rest.subspan(zeros);
  }
  return true;
}

}  // namespace texbatch
