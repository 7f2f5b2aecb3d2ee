#include <algorithm>
#include <array>
#include <cstring>

#include "quantize/internal.h"

namespace quantize::detail {
namespace {

// The colour as a key whose top byte is alpha, so that sorting on it orders the classes.
uint32_t keyAt(std::span<const uint8_t> pixels, size_t i) {
  const uint8_t* p = pixels.data() + i * 4;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Least-significant-digit radix sort of (key << 32 | pixel) on the key, a byte per pass; a
// pass whose byte is the same everywhere is skipped.
void sortOnKey(std::vector<uint64_t>& items) {
  std::vector<uint64_t> spare(items.size());
  for (int shift = 32; shift < 64; shift += 8) {
    std::array<size_t, 257> start{};
    for (uint64_t item : items) ++start[((item >> shift) & 0xFF) + 1];
    if (std::find(start.begin() + 1, start.end(), items.size()) != start.end()) continue;
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (uint64_t item : items) spare[start[(item >> shift) & 0xFF]++] = item;
    items.swap(spare);
  }
}

}  // namespace

Color colorAt(std::span<const uint8_t> pixels, size_t i) {
  const uint8_t* p = pixels.data() + i * 4;
  return {p[0], p[1], p[2], p[3]};
}

uint64_t countColorsUpTo(std::span<const uint8_t> pixels, uint32_t limit) {
  // Open addressing over twice the limit's power of two; entry 0 of a slot means free.
  size_t slotCount = 1;
  while (slotCount < size_t{limit + 1} * 2) slotCount *= 2;
  std::vector<uint32_t> colors(slotCount), used(slotCount);
  uint64_t count = 0;
  for (size_t i = 0; i < pixels.size() / 4; ++i) {
    const uint32_t key = keyAt(pixels, i);
    size_t slot = (key * 0x9E3779B1u) & (slotCount - 1);
    while (used[slot] && colors[slot] != key) slot = (slot + 1) & (slotCount - 1);
    if (used[slot]) continue;
    used[slot] = 1;
    colors[slot] = key;
    if (++count > limit) break;
  }
  return count;
}

Histogram buildHistogram(std::span<const uint8_t> pixels) {
  const size_t count = pixels.size() / 4;
  std::vector<uint64_t> items(count);
  for (size_t i = 0; i < count; ++i) items[i] = uint64_t{keyAt(pixels, i)} << 32 | i;
  sortOnKey(items);

  Histogram histogram;
  histogram.entryOf.resize(count);
  // Entry 0 gathers every transparent pixel; it is dropped again when there is none.
  histogram.entries.push_back({});
  std::array<uint64_t, 3> transparentSum{};
  uint64_t previous = ~uint64_t{0};
  for (uint64_t item : items) {
    const uint32_t key = static_cast<uint32_t>(item >> 32);
    const auto pixel = static_cast<uint32_t>(item);
    if (key != previous) ++histogram.distinct;
    if ((key >> 24) == 0) {
      if (key != previous) ++histogram.transparentDistinct;
      for (std::size_t k = 0; k < 3; ++k) transparentSum[k] += (key >> (8 * k)) & 0xFF;
      ++histogram.entries[0].count;
      histogram.entryOf[pixel] = 0;
    } else {
      if (key != previous) histogram.entries.push_back({colorAt(pixels, pixel), 0});
      ++histogram.entries.back().count;
      histogram.entryOf[pixel] = static_cast<uint32_t>(histogram.entries.size() - 1);
    }
    previous = key;
  }
  Entry& transparent = histogram.entries[0];
  if (transparent.count == 0) {
    histogram.entries.erase(histogram.entries.begin());
    for (uint32_t& entry : histogram.entryOf) --entry;
  } else {
    for (std::size_t k = 0; k < 3; ++k) {
      transparent.color[k] =
          static_cast<int32_t>((transparentSum[k] + transparent.count / 2) / transparent.count);
    }
  }
  return histogram;
}

}  // namespace quantize::detail
