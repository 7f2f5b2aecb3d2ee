#include <algorithm>

#include "quantize/quantize.h"

#include "quantize/internal.h"

namespace quantize::detail {
namespace {

// Neighbours kept per cluster: a query nearly always stops within the first few.
constexpr std::ptrdiff_t kKept = 32;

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

NearestIndex buildIndex(std::span<const Cluster> clusters) {
  // Cluster numbers fit the key's low byte.
  static_assert(kMaxColors <= 256);
  const size_t count = clusters.size();
  NearestIndex index;
  std::vector<uint64_t> apart(count * count);
  for (size_t a = 0; a < count; ++a) {
    index.colors.push_back(clusters[a].color);
    index.classes.push_back(clusters[a].alphaClass);
    for (size_t b = 0; b < a; ++b) {
      apart[a * count + b] = apart[b * count + a] =
          static_cast<uint64_t>(distance(clusters[a].color, clusters[b].color));
    }
  }
  for (size_t a = 0; a < count; ++a) {
    index.first.push_back(static_cast<uint32_t>(index.neighbours.size()));
    for (size_t b = 0; b < count; ++b) {
      if (b == a || clusters[b].alphaClass != clusters[a].alphaClass) continue;
      index.neighbours.push_back(apart[a * count + b] << 8 | b);
    }
    const auto begin = index.neighbours.begin() + index.first.back();
    const bool shortened = index.neighbours.end() - begin > kKept;
    if (shortened) {
      std::nth_element(begin, begin + kKept, index.neighbours.end());
      index.neighbours.resize(index.first.back() + kKept);
    }
    std::sort(begin, index.neighbours.end());
    index.shortened.push_back(shortened);
  }
  index.first.push_back(static_cast<uint32_t>(index.neighbours.size()));
  return index;
}

uint16_t nearest(const NearestIndex& index, const Color& query, uint16_t hint) {
  const AlphaClass alphaClass = classOf(query[kAlpha]);
  if (hint >= index.colors.size() || index.classes[hint] != alphaClass) {
    return nearestOfAll(index, query, alphaClass);
  }
  const int32_t fromHint = distance(index.colors[hint], query);
  const uint64_t reach = uint64_t(fromHint) * 4;
  int32_t best = fromHint;
  uint16_t bestId = hint;
  for (uint32_t n = index.first[hint]; n < index.first[hint + 1]; ++n) {
    const uint64_t apart = index.neighbours[n] >> 8;
    const auto c = static_cast<uint16_t>(index.neighbours[n] & 0xFF);
    if (apart > reach) return bestId;
    const int32_t d = distance(index.colors[c], query);
    if (d < best || (d == best && c < bestId)) best = d, bestId = c;
  }
  return index.shortened[hint] ? nearestOfAll(index, query, alphaClass) : bestId;
}

}  // namespace quantize::detail
