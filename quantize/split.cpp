#include <algorithm>
#include <array>

#include "quantize/internal.h"

namespace quantize::detail {
namespace {

// Weight, channel sums and the sum of squared channels of a set of entries, exact in integers.
struct Moments {
  uint64_t weight = 0;
  std::array<int64_t, 4> sum{};
  int64_t squares = 0;

  void add(const Entry& entry) {
    weight += entry.count;
    for (std::size_t k = 0; k < 4; ++k) {
      sum[k] += int64_t{entry.color[k]} * entry.count;
      squares += int64_t{entry.color[k]} * entry.color[k] * entry.count;
    }
  }
  void add(const Moments& other) {
    weight += other.weight;
    for (std::size_t k = 0; k < 4; ++k) sum[k] += other.sum[k];
    squares += other.squares;
  }
  Moments minus(const Moments& other) const {
    Moments rest = *this;
    rest.weight -= other.weight;
    for (std::size_t k = 0; k < 4; ++k) rest.sum[k] -= other.sum[k];
    rest.squares -= other.squares;
    return rest;
  }
  // Squared error about the mean. The squares of the sums can pass 64 bits, so this is double,
  // in one fixed order.
  double error() const {
    if (weight == 0) return 0;
    double spread = 0;
    for (std::size_t k = 0; k < 4; ++k)
      spread += static_cast<double>(sum[k]) * static_cast<double>(sum[k]);
    return static_cast<double>(squares) - spread / static_cast<double>(weight);
  }
  Color mean() const {
    Color color{};
    for (std::size_t k = 0; k < 4; ++k) {
      color[k] = static_cast<int32_t>((sum[k] + static_cast<int64_t>(weight / 2)) /
                                      static_cast<int64_t>(weight));
    }
    return color;
  }
};

// The values of one channel in a box, spread over the buckets a cut is chosen among: the box's
// own range, so that a faint box (a few levels wide once weighted) is cut as finely as a bright
// one.
struct Span {
  int32_t low = 0, high = 0;

  static constexpr int32_t kBuckets = 256;
  int32_t bucket(int32_t value) const {
    return static_cast<int32_t>(int64_t{value - low} * (kBuckets - 1) / std::max(high - low, 1));
  }
};

struct Cut {
  int axis = -1;
  Span span;
  int32_t last = 0;  // the highest bucket that goes to the low side
  Moments low;
  double error = 0;
};

struct Box {
  size_t begin = 0, end = 0;  // into the order of entries
  Moments moments;
  double error = 0;
  AlphaClass alphaClass = AlphaClass::opaque;
  bool cutKnown = false;  // cut below is this box's best
  Cut cut;
};

// The cut of one box that leaves the least squared error in its two halves, over all four
// channels and every value; the first of equal cuts wins.
Cut bestCut(std::span<const Entry> entries, std::span<const uint32_t> order, const Box& box) {
  std::array<Span, 4> spans;
  spans.fill({INT32_MAX, INT32_MIN});
  for (size_t i = box.begin; i < box.end; ++i) {
    const Color& color = entries[order[i]].color;
    for (std::size_t axis = 0; axis < 4; ++axis) {
      spans[axis].low = std::min(spans[axis].low, color[axis]);
      spans[axis].high = std::max(spans[axis].high, color[axis]);
    }
  }
  std::array<std::array<Moments, Span::kBuckets>, 4> buckets{};
  for (size_t i = box.begin; i < box.end; ++i) {
    const Entry& entry = entries[order[i]];
    for (std::size_t axis = 0; axis < 4; ++axis) {
      buckets[axis][static_cast<std::size_t>(spans[axis].bucket(entry.color[axis]))].add(entry);
    }
  }
  Cut best;
  for (std::size_t axis = 0; axis < 4; ++axis) {
    Moments low;
    for (int32_t value = 0; value + 1 < Span::kBuckets; ++value) {
      const Moments& bucket = buckets[axis][static_cast<std::size_t>(value)];
      // An empty bucket repeats the cut before it.
      if (bucket.weight == 0) continue;
      low.add(bucket);
      if (low.weight == box.moments.weight) break;
      const double error = low.error() + box.moments.minus(low).error();
      if (best.axis < 0 || error < best.error) {
        best = {static_cast<int>(axis), spans[axis], value, low, error};
      }
    }
  }
  return best;
}

}  // namespace

std::vector<Cluster> splitBoxes(std::span<const Entry> entries, uint32_t count,
                                const Weights& weights, std::vector<uint16_t>& boxOf) {
  std::vector<uint32_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);

  // One box for each alpha class present; the entries come ordered by class.
  std::vector<Box> boxes;
  for (size_t i = 0; i < entries.size(); ++i) {
    const AlphaClass alphaClass = classOf(entries[i].color[kAlpha]);
    if (boxes.empty() || boxes.back().alphaClass != alphaClass) {
      boxes.push_back({i, i, {}, 0, alphaClass, false, {}});
    }
    boxes.back().end = i + 1;
    boxes.back().moments.add(entries[i]);
  }
  for (Box& box : boxes) box.error = box.moments.error();

  // Each time, the cut of all boxes that lowers the error most.
  while (boxes.size() < count) {
    size_t chosen = boxes.size();
    double bestGain = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
      Box& box = boxes[b];
      if (box.end - box.begin < 2 || box.error <= 0) continue;
      if (!box.cutKnown) box.cut = bestCut(entries, order, box), box.cutKnown = true;
      if (box.cut.axis < 0) continue;
      const double gain = box.error - box.cut.error;
      if (chosen == boxes.size() || gain > bestGain) chosen = b, bestGain = gain;
    }
    if (chosen == boxes.size()) break;  // every box is a single colour
    Box& box = boxes[chosen];
    const Cut cut = box.cut;
    const auto middle = std::stable_partition(
        order.begin() + static_cast<std::ptrdiff_t>(box.begin),
        order.begin() + static_cast<std::ptrdiff_t>(box.end), [&](uint32_t e) {
          return cut.span.bucket(entries[e].color[static_cast<std::size_t>(cut.axis)]) <= cut.last;
        });
    Box high = box;
    high.begin = static_cast<size_t>(middle - order.begin());
    high.moments = box.moments.minus(cut.low);
    high.error = high.moments.error();
    box.end = high.begin;
    box.moments = cut.low;
    box.error = box.moments.error();
    box.cutKnown = high.cutKnown = false;
    boxes.push_back(high);
  }

  std::vector<Cluster> clusters;
  boxOf.resize(entries.size());
  for (const Box& box : boxes) {
    for (size_t i = box.begin; i < box.end; ++i)
      boxOf[order[i]] = static_cast<uint16_t>(clusters.size());
    clusters.push_back(clusterAt(box.moments.mean(), box.alphaClass, weights));
  }
  return clusters;
}

}  // namespace quantize::detail
