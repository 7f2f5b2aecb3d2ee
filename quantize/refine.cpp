#include <algorithm>

#include "quantize/internal.h"

namespace quantize::detail {
namespace {

// Every entry to its nearest cluster, starting from the one it had; returns the total squared
// error, weighted by pixel count.
uint64_t assign(std::span<const Entry> entries, std::span<const Cluster> clusters,
                std::vector<uint16_t>& owner) {
  const NearestIndex index = buildIndex(clusters);
  uint64_t total = 0;
  for (size_t e = 0; e < entries.size(); ++e) {
    owner[e] = nearest(index, entries[e].color, owner[e]);
    total += uint64_t(distance(clusters[owner[e]].color, entries[e].color)) * entries[e].count;
  }
  return total;
}

// Each cluster to the rounded mean of its entries. A cluster left without entries restarts at
// the entry that is worst served, so that no palette colour is wasted.
void update(std::span<const Entry> entries, std::vector<Cluster>& clusters,
            std::span<const uint16_t> owner) {
  struct Sum {
    uint64_t weight = 0;
    std::array<uint64_t, 4> channels{};
  };
  std::vector<Sum> sums(clusters.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    Sum& sum = sums[owner[e]];
    sum.weight += entries[e].count;
    for (std::size_t k = 0; k < 4; ++k)
      sum.channels[k] += uint64_t(entries[e].color[k]) * entries[e].count;
  }
  std::vector<size_t> empty;
  for (size_t c = 0; c < clusters.size(); ++c) {
    if (sums[c].weight == 0) {
      empty.push_back(c);
      continue;
    }
    Color mean{};
    for (std::size_t k = 0; k < 4; ++k) {
      mean[k] = static_cast<int32_t>((sums[c].channels[k] + sums[c].weight / 2) / sums[c].weight);
    }
    clusters[c] = clusterAt(mean, clusters[c].alphaClass);
  }
  if (empty.empty()) return;
  // The worst served entries, by weighted error, then by number.
  std::vector<std::pair<uint64_t, uint32_t>> worst;
  for (size_t e = 0; e < entries.size(); ++e) {
    const uint64_t error =
        uint64_t(distance(clusters[owner[e]].color, entries[e].color)) * entries[e].count;
    if (error > 0) worst.push_back({error, static_cast<uint32_t>(e)});
  }
  const size_t take = std::min(empty.size(), worst.size());
  std::partial_sort(worst.begin(), worst.begin() + static_cast<std::ptrdiff_t>(take), worst.end(),
                    [](const auto& a, const auto& b) {
                      return a.first != b.first ? a.first > b.first : a.second < b.second;
                    });
  for (size_t i = 0; i < take; ++i) {
    const Entry& entry = entries[worst[i].second];
    clusters[empty[i]] = clusterAt(entry.color, classOf(entry.color[kAlpha]));
  }
}

}  // namespace

Cluster clusterAt(const Color& mean, AlphaClass alphaClass) {
  Cluster cluster{{}, alphaClass, {}};
  if (alphaClass == AlphaClass::transparent) return cluster;
  const int32_t alpha = alphaClass == AlphaClass::opaque
                            ? 255
                            : std::clamp((mean[kAlpha] + kUnit / 2) / kUnit, 1, 254);
  const int64_t weight = colourWeight(static_cast<uint32_t>(alpha));
  for (std::size_t k = 0; k < kAlpha; ++k) {
    const int64_t level = (int64_t{2} * mean[k] * 255 * 256 + int64_t{kUnit} * weight) /
                          (int64_t{2} * kUnit * weight);
    cluster.straight[k] = static_cast<uint8_t>(std::clamp<int64_t>(level, 0, 255));
  }
  cluster.straight[kAlpha] = static_cast<uint8_t>(alpha);
  const Straight& s = cluster.straight;
  cluster.color = weighted(s[0], s[1], s[2], s[3]);
  return cluster;
}

void refine(std::span<const Entry> entries, std::vector<Cluster>& clusters,
            std::vector<uint16_t>& owner, int maxPasses) {
  uint64_t previous = assign(entries, clusters, owner);
  for (int pass = 0; pass < maxPasses && previous > 0; ++pass) {
    update(entries, clusters, owner);
    const uint64_t error = assign(entries, clusters, owner);
    // Stop once a pass gains less than one part in 2000.
    const bool settled = previous - std::min(previous, error) <= previous / 2000;
    previous = error;
    if (settled) break;
  }
}

}  // namespace quantize::detail
