#include <algorithm>
#include <utility>

#include "quantize/internal.h"

namespace quantize::detail {
namespace {

// Moves out of Lloyd's local best: a try for every kEntriesPerMove entries, at most kMoves and
// at most kMoveBudget entries assigned over all their passes (kPassesPerMove each, and one to
// start), and only on histograms of up to kMostEntriesForMoves entries whose
// error is at most kMostErrorForMoves a pixel (an RMSE of 1.5 levels on four channels, in
// sixteenths squared): there the error is mostly the palette's rounding, a move pays, and the
// tries stay cheap beside the rest.
constexpr size_t kEntriesPerMove = 256;
constexpr size_t kMoves = 64;
constexpr size_t kMoveBudget = 5'000'000;
constexpr int kPassesPerMove = 3;
constexpr size_t kMostEntriesForMoves = 65536;
constexpr uint64_t kMostErrorForMoves = 4 * 24 * 24;

// Each entry's cluster, and what lets a pass after a small change look only at what moved: the
// clusters as last assigned and, per cluster, the distance of its farthest entry.
struct Assignment {
  std::vector<uint16_t> owner;
  std::vector<Cluster> at;
  std::vector<int32_t> radius;
};

// Beyond this share of clusters moved, every entry is searched anew.
constexpr size_t kMovedShare = 4;

bool same(const Cluster& a, const Cluster& b) {
  return a.color == b.color && a.alphaClass == b.alphaClass;
}

// Every entry to its nearest cluster (equal distances to the lower number); returns the total
// squared error, weighted by pixel count. An entry whose cluster stayed can only go to a
// cluster that moved near enough: one within twice the cluster's farthest entry. So only
// those are looked at, and the result is the same as a full search.
uint64_t assign(std::span<const Entry> entries, std::span<const Cluster> clusters,
                Assignment& state) {
  const size_t count = clusters.size();
  std::vector<uint8_t> moved(count, 1);
  std::vector<uint16_t> movers;
  if (state.at.size() == count) {
    for (size_t c = 0; c < count; ++c) {
      moved[c] = !same(state.at[c], clusters[c]);
      if (moved[c]) movers.push_back(static_cast<uint16_t>(c));
    }
  }
  const bool full = state.at.size() != count || movers.size() * kMovedShare > count;
  // Per cluster that stayed, the clusters that moved near enough to take some of its entries.
  std::vector<std::vector<uint16_t>> near(count);
  for (size_t o = 0; o < count && !full; ++o) {
    if (moved[o]) continue;
    for (const uint16_t m : movers) {
      if (clusters[m].alphaClass == clusters[o].alphaClass &&
          int64_t{distance(clusters[m].color, clusters[o].color)} <= int64_t{4} * state.radius[o]) {
        near[o].push_back(m);
      }
    }
  }
  state.radius.assign(count, 0);
  uint64_t total = 0;
  const auto take = [&](size_t e, uint16_t id, int32_t d) {
    state.owner[e] = id;
    state.radius[id] = std::max(state.radius[id], d);
    total += uint64_t(d) * entries[e].count;
  };
  std::vector<uint32_t> lost;
  for (size_t e = 0; e < entries.size(); ++e) {
    const uint16_t o = state.owner[e];
    const Color& color = entries[e].color;
    if (full || moved[o] || clusters[o].alphaClass != classOf(color[kAlpha])) {
      lost.push_back(static_cast<uint32_t>(e));
      continue;
    }
    int32_t best = distance(clusters[o].color, color);
    uint16_t bestId = o;
    for (const uint16_t m : near[o]) {
      const int32_t d = distance(clusters[m].color, color);
      if (d < best || (d == best && m < bestId)) best = d, bestId = m;
    }
    take(e, bestId, best);
  }
  // An entry whose cluster moved starts its search there: only those clusters need a list.
  const NearestIndex index =
      buildIndex(clusters, kNearForEntries, full ? std::span<const uint8_t>{} : moved);
  for (const uint32_t e : lost) {
    const uint16_t id = nearest(index, entries[e].color, state.owner[e]);
    take(e, id, distance(clusters[id].color, entries[e].color));
  }
  state.at.assign(clusters.begin(), clusters.end());
  return total;
}

// Each cluster to the rounded mean of its entries. A cluster left without entries restarts at
// the entry that is worst served, so that no palette colour is wasted.
void update(std::span<const Entry> entries, const Weights& weights, std::vector<Cluster>& clusters,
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
    clusters[c] = clusterAt(mean, clusters[c].alphaClass, weights);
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
    clusters[empty[i]] = clusterAt(entry.color, classOf(entry.color[kAlpha]), weights);
  }
}

// Lloyd passes from an assignment of the given error; returns the error at the end.
uint64_t lloyd(std::span<const Entry> entries, const Weights& weights,
               std::vector<Cluster>& clusters, Assignment& state, int maxPasses,
               uint64_t previous) {
  for (int pass = 0; pass < maxPasses && previous > 0; ++pass) {
    update(entries, weights, clusters, state.owner);
    const uint64_t error = assign(entries, clusters, state);
    // Stop once a pass gains less than one part in 2000.
    const bool settled = previous - std::min(previous, error) <= previous / 2000;
    previous = error;
    if (settled) break;
  }
  return previous;
}

// The entry farthest from its cluster, in the cluster of largest error (entries.size() if all
// are served exactly); worst receives that cluster.
size_t worstServed(std::span<const Entry> entries, std::span<const Cluster> clusters,
                   std::span<const uint16_t> owner, size_t& worst) {
  std::vector<uint64_t> errors(clusters.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    errors[owner[e]] +=
        uint64_t(distance(clusters[owner[e]].color, entries[e].color)) * entries[e].count;
  }
  worst = static_cast<size_t>(std::max_element(errors.begin(), errors.end()) - errors.begin());
  size_t seed = entries.size();
  int32_t farthest = 0;
  for (size_t e = 0; e < entries.size(); ++e) {
    if (owner[e] != worst) continue;
    const int32_t d = distance(clusters[worst].color, entries[e].color);
    if (d > farthest) seed = e, farthest = d;
  }
  return seed;
}

// Each cluster's cost to lose (Ward's cost of merging it into its nearest neighbour of the same
// class; an empty cluster costs nothing; -1 when it is alone in its class) and that neighbour,
// as last worked out, and the clusters and their counts as they were then. A move changes few
// clusters: only theirs, and those whose neighbour was one of them, are worked out again.
struct MergeCosts {
  std::vector<Cluster> at;
  std::vector<uint64_t> counts;
  std::vector<double> cost;
  std::vector<size_t> partner;
};

double mergeCost(std::span<const Cluster> clusters, std::span<const uint64_t> counts, size_t c,
                 size_t o) {
  const double weight = counts[c] == 0
                            ? 0
                            : static_cast<double>(counts[c]) * static_cast<double>(counts[o]) /
                                  static_cast<double>(counts[c] + counts[o]);
  return weight * distance(clusters[c].color, clusters[o].color);
}

void updateMergeCosts(std::span<const Entry> entries, std::span<const Cluster> clusters,
                      std::span<const uint16_t> owner, MergeCosts& costs) {
  const size_t count = clusters.size();
  std::vector<uint64_t> counts(count);
  for (size_t e = 0; e < entries.size(); ++e) counts[owner[e]] += entries[e].count;
  const bool fresh = costs.at.size() != count;
  std::vector<uint8_t> changed(count, 1);
  std::vector<size_t> changes;
  for (size_t c = 0; c < count; ++c) {
    if (!fresh) changed[c] = !same(costs.at[c], clusters[c]) || costs.counts[c] != counts[c];
    if (changed[c]) changes.push_back(c);
  }
  if (fresh) costs.cost.assign(count, -1), costs.partner.assign(count, count);
  // The lowest cost from c to any of the given clusters of its class, folded into c's own.
  const auto fold = [&](size_t c, auto&& others) {
    for (const size_t o : others) {
      if (o == c || clusters[o].alphaClass != clusters[c].alphaClass) continue;
      const double merge = mergeCost(clusters, counts, c, o);
      if (costs.cost[c] < 0 || merge < costs.cost[c]) costs.cost[c] = merge, costs.partner[c] = o;
    }
  };
  std::vector<size_t> all(count);
  for (size_t c = 0; c < count; ++c) all[c] = c;
  for (size_t c = 0; c < count; ++c) {
    const size_t partner = costs.partner[c];
    if (changed[c] || (partner < count && changed[partner])) {
      costs.cost[c] = -1, costs.partner[c] = count;
      fold(c, all);
    } else {
      fold(c, changes);
    }
  }
  costs.at.assign(clusters.begin(), clusters.end());
  costs.counts = std::move(counts);
}

// The cluster that costs least to lose, leaving out the worst, those tried in vain and any
// cluster alone in its class; clusters.size() if none is left.
size_t cheapestToLose(std::span<const Entry> entries, std::span<const Cluster> clusters,
                      std::span<const uint16_t> owner, std::span<const uint8_t> tried, size_t worst,
                      MergeCosts& costs) {
  updateMergeCosts(entries, clusters, owner, costs);
  size_t cheapest = clusters.size();
  double cheapestCost = 0;
  for (size_t c = 0; c < clusters.size(); ++c) {
    const double cost = costs.cost[c];
    if (tried[c] || c == worst || cost < 0) continue;
    if (cheapest == clusters.size() || cost < cheapestCost) cheapest = c, cheapestCost = cost;
  }
  return cheapest;
}

}  // namespace

Cluster clusterAt(const Color& mean, AlphaClass alphaClass, const Weights& weights) {
  Cluster cluster{{}, alphaClass, {}};
  if (alphaClass == AlphaClass::transparent) return cluster;
  const int32_t alpha = alphaClass == AlphaClass::opaque
                            ? 255
                            : std::clamp((mean[kAlpha] + kUnit / 2) / kUnit, 1, 254);
  const int64_t weight = weights.colour[static_cast<size_t>(alpha)];
  for (std::size_t k = 0; k < kAlpha; ++k) {
    const int64_t level = (int64_t{2} * mean[k] * 255 * 256 + int64_t{kUnit} * weight) /
                          (int64_t{2} * kUnit * weight);
    cluster.straight[k] = static_cast<uint8_t>(std::clamp<int64_t>(level, 0, 255));
  }
  cluster.straight[kAlpha] = static_cast<uint8_t>(alpha);
  const Straight& s = cluster.straight;
  cluster.color = weights.weighted(s[0], s[1], s[2], s[3]);
  return cluster;
}

void refine(std::span<const Entry> entries, const Weights& weights, std::vector<Cluster>& clusters,
            std::vector<uint16_t>& owner, int maxPasses) {
  Assignment state{std::move(owner), {}, {}};
  uint64_t best =
      lloyd(entries, weights, clusters, state, maxPasses, assign(entries, clusters, state));
  uint64_t pixels = 0;
  for (const Entry& entry : entries) pixels += entry.count;
  if (entries.size() <= kMostEntriesForMoves && best <= pixels * kMostErrorForMoves) {
    std::vector<uint8_t> tried(clusters.size());
    MergeCosts costs;
    const size_t moves =
        std::min({kMoves, entries.size() / kEntriesPerMove,
                  kMoveBudget / (static_cast<size_t>(kPassesPerMove + 1) * entries.size())});
    for (size_t move = 0; move < moves && best > 0; ++move) {
      size_t worst = 0;
      const size_t seed = worstServed(entries, clusters, state.owner, worst);
      const size_t lose = cheapestToLose(entries, clusters, state.owner, tried, worst, costs);
      if (lose == clusters.size() || seed == entries.size()) break;
      const std::vector<Cluster> keptClusters = clusters;
      const Assignment kept = state;
      clusters[lose] =
          clusterAt(entries[seed].color, classOf(entries[seed].color[kAlpha]), weights);
      const uint64_t error = lloyd(entries, weights, clusters, state, kPassesPerMove,
                                   assign(entries, clusters, state));
      if (error < best) {
        best = error;
      } else {
        clusters = keptClusters;
        state = kept;
        tried[lose] = 1;
      }
    }
  }
  owner = std::move(state.owner);
}

}  // namespace quantize::detail
