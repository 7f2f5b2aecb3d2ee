/*
 * Finds the palette colour nearest a query, mostly without measuring the whole palette. buildIndex
 * lists for a cluster its closest clusters of the same class in rising distance. nearest walks the
 * hint's list, moves to the best cluster found when a shortened list runs out, and falls back on
 * nearestOfAll's full scan. Ties go to the lower number on each path, so a hint changes the speed
 * but not the answer.
 */
#include <algorithm>
#include <array>

#include "quantize/quantize.h"

#include "quantize/internal.h"

namespace quantize::detail {
namespace {

// The strict comparison keeps the lowest number among equals. If no cluster has the class the
// result is 0, a cluster of some other class, so the class asked for must be present.
uint16_t nearestOfAll(const NearestIndex& index, const Color& query, AlphaClass alphaClass) {
  int32_t best = INT32_MAX;
  uint16_t bestId = 0;
  for (size_t c = 0; c < index.colors.size(); ++c) {
    if (index.classes[c] != alphaClass) continue;
    const int32_t d = distance(index.colors[c], query);
    if (d < best) best = d, bestId = static_cast<uint16_t>(c);
  }
  return bestId;
}

}  // namespace

NearestIndex buildIndex(std::span<const Cluster> clusters, size_t kept,
                        std::span<const uint8_t> rows) {
  // Cluster numbers fit the key's low byte.
  static_assert(kMaxColors <= 256);
  const size_t count = clusters.size();
  NearestIndex index;
  index.colors.resize(count);
  index.classes.resize(count);
  for (size_t a = 0; a < count; ++a) {
    index.colors[a] = clusters[a].color;
    index.classes[a] = clusters[a].alphaClass;
  }
  index.first.reserve(count + 1);
  index.neighbours.reserve(count * kept);
  index.shortened.reserve(count);
  std::array<uint64_t, kMaxColors> keys{};
  for (size_t a = 0; a < count; ++a) {
    index.first.push_back(static_cast<uint32_t>(index.neighbours.size()));
    if (!rows.empty() && !rows[a]) {
      // An empty list marked as shortened sends a search that starts here to the full scan;
      // unmarked, the hint itself would be taken as final.
      index.shortened.push_back(1);
      continue;
    }
    const auto begin = keys.begin();
    auto end = begin;
    for (size_t b = 0; b < count; ++b) {
      if (b == a || index.classes[b] != index.classes[a]) continue;
      *end++ = static_cast<uint64_t>(distance(index.colors[a], index.colors[b])) << 8 | b;
    }
    const auto most = static_cast<std::ptrdiff_t>(kept);
    const bool shortened = end - begin > most;
    // The nearest kept in order (keys are unique: the cluster number is their low byte).
    if (shortened) std::nth_element(begin, begin + most, end);
    std::sort(begin, shortened ? begin + most : end);
    if (shortened) end = begin + most;
    index.neighbours.insert(index.neighbours.end(), begin, end);
    index.shortened.push_back(shortened);
  }
  index.first.push_back(static_cast<uint32_t>(index.neighbours.size()));
  return index;
}

uint16_t nearest(const NearestIndex& index, const Color& query, AlphaClass alphaClass,
                 uint16_t hint) {
  if (hint >= index.colors.size() || index.classes[hint] != alphaClass) {
    return nearestOfAll(index, query, alphaClass);
  }
  uint16_t at = hint;
  int32_t best = distance(index.colors[hint], query);
  uint16_t bestId = hint;
  for (;;) {
    // Distances are squared, so twice the distance is four times the square: best 100 gives reach
    // 400. A neighbour at exactly 400 is still measured, as it may tie at 100 with a lower number.
    const uint64_t reach = uint64_t(best) * 4;
    bool reached = false;
    for (uint32_t n = index.first[at]; n < index.first[at + 1]; ++n) {
      const uint64_t apart = index.neighbours[n] >> 8;
      if (apart > reach) {
        reached = true;
        break;
      }
      const auto c = static_cast<uint16_t>(index.neighbours[n] & 0xFF);
      const int32_t d = distance(index.colors[c], query);
      if (d < best || (d == best && c < bestId)) best = d, bestId = c;
    }
    if (reached || !index.shortened[at]) return bestId;
    // Walking the same list again would never end. Any other move lowers the distance, or the
    // number at equal distance, so the loop finishes.
    if (bestId == at) return nearestOfAll(index, query, alphaClass);
    at = bestId;
  }
}

}  // namespace quantize::detail
