#include <algorithm>
#include <array>

#include "quantize/quantize.h"

#include "quantize/internal.h"

namespace quantize::detail {
namespace {

// Neighbours kept per cluster: a query nearly always stops within the first few.
constexpr std::ptrdiff_t kKept = 16;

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

NearestIndex buildIndex(std::span<const Cluster> clusters, std::span<const uint8_t> rows) {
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
  index.neighbours.reserve(count * static_cast<size_t>(kKept));
  index.shortened.reserve(count);
  std::array<uint64_t, kMaxColors> keys{};
  for (size_t a = 0; a < count; ++a) {
    index.first.push_back(static_cast<uint32_t>(index.neighbours.size()));
    if (!rows.empty() && !rows[a]) {
      index.shortened.push_back(1);
      continue;
    }
    const auto begin = keys.begin();
    auto end = begin;
    for (size_t b = 0; b < count; ++b) {
      if (b == a || index.classes[b] != index.classes[a]) continue;
      *end++ = static_cast<uint64_t>(distance(index.colors[a], index.colors[b])) << 8 | b;
    }
    const bool shortened = end - begin > kKept;
    // The nearest kKept in order; most keys fail against the heap's largest at once.
    std::partial_sort(begin, shortened ? begin + kKept : end, end);
    if (shortened) end = begin + kKept;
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
