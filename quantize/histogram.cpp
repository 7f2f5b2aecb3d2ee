#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "quantize/internal.h"
#include "quantize/quantize.h"

namespace quantize::detail {
namespace {

// The most entries a histogram keeps: beyond, it counts cells of a coarser grid, so its memory
// is bounded whatever the picture.
constexpr size_t kMaxEntries = size_t{1} << 18;
// Keys the distinct-colour count holds at once (8 MiB, and as much to sort them); more colours
// are counted a share at a time.
constexpr size_t kMaxCountKeys = size_t{1} << 21;

uint32_t keyAt(std::span<const uint8_t> pixels, size_t i) {
  const uint8_t* p = pixels.data() + i * 4;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Every bit of the key reaches the low bits the tables use: colours that differ only in their
// high bits (red, alpha) would otherwise share slots and make long runs.
uint32_t slotHash(uint32_t key) {
  key = (key ^ key >> 16) * 0x85EBCA6Bu;
  key = (key ^ key >> 13) * 0xC2B2AE35u;
  return key ^ key >> 16;
}
uint32_t shareHash(uint32_t key) {
  return (key ^ key >> 15) * 0x85EBCA6Bu;
}

size_t slotsFor(size_t most) {
  size_t slots = 16;
  while (slots < most * 2) slots *= 2;
  return slots;
}

// An open-addressed set of keys; the key that marks a free slot is kept aside.
struct KeySet {
  static constexpr uint32_t kFree = 0xFFFFFFFFu;
  std::vector<uint32_t> keys;
  bool holdsFree = false;
  size_t size = 0;

  void clear(size_t slots) {
    keys.assign(slots, kFree);
    holdsFree = false;
    size = 0;
  }
  // True when the key is new.
  bool insert(uint32_t key) {
    if (key == kFree) {
      if (holdsFree) return false;
      holdsFree = true;
      return ++size, true;
    }
    const size_t mask = keys.size() - 1;
    size_t slot = slotHash(key) & mask;
    while (keys[slot] != kFree) {
      if (keys[slot] == key) return false;
      slot = (slot + 1) & mask;
    }
    keys[slot] = key;
    return ++size, true;
  }
};

// Least-significant-digit radix sort on the bytes from firstShift to endShift, a byte per pass;
// a byte the same in every item is skipped. spare is any vector, resized to the items.
template <typename T>
void radixSort(std::vector<T>& items, std::vector<T>& spare, int firstShift, int endShift) {
  spare.resize(items.size());
  for (int shift = firstShift; shift < endShift; shift += 8) {
    std::array<size_t, 257> start{};
    for (const T item : items) ++start[((item >> shift) & 0xFF) + 1];
    if (std::find(start.begin() + 1, start.end(), items.size()) != start.end()) continue;
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (const T item : items) spare[start[(item >> shift) & 0xFF]++] = item;
    items.swap(spare);
  }
}

void sortUnique(std::vector<uint32_t>& keys, std::vector<uint32_t>& spare) {
  radixSort(keys, spare, 0, 32);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace

// Exact counts in bounded memory: keys are gathered, sorted and made unique whenever the buffer
// fills; when the colours alone fill it, they are counted again in shares, by a hash of the
// key, a pass over the pixels for each.
Distinct countDistinct(Source picture) {
  const size_t count = picture.pixels.size() / 4;
  const size_t capacity = std::min(count, kMaxCountKeys);
  std::vector<uint32_t> keys, spare;
  keys.reserve(capacity);
  for (uint32_t shareBits = 0; shareBits <= 16; ++shareBits) {
    Distinct distinct;
    bool overflow = false;
    for (uint32_t share = 0; share < (uint32_t{1} << shareBits) && !overflow; ++share) {
      keys.clear();
      for (size_t i = 0; i < count && !overflow; ++i) {
        const uint32_t key = picture.keyAt(i);
        if (shareBits > 0 && shareHash(key) >> (32 - shareBits) != share) continue;
        keys.push_back(key);
        if (keys.size() < capacity) continue;
        sortUnique(keys, spare);
        overflow = keys.size() > capacity / 2;
      }
      sortUnique(keys, spare);
      distinct.all += keys.size();
      distinct.transparent += static_cast<uint64_t>(
          std::lower_bound(keys.begin(), keys.end(), uint32_t{1} << 24) - keys.begin());
    }
    if (!overflow) return distinct;
  }
  return {};  // unreachable: 2^16 shares of 2^20 colours hold every 32-bit key
}

namespace {

// The cells of a grid and their pixels' sums, gathered in one pass. Each pixel's cell number
// goes to the scratch. When the cells would pass the most entries kept, the grid's step doubles
// and the cells so far merge in place; a map from the old numbers to the new is kept for the
// pixels already numbered.
struct Cells {
  uint32_t step = 1;
  std::vector<uint32_t> keys;
  std::vector<std::array<uint64_t, 5>> sums;  // four channels and the count
  std::vector<uint64_t> slots;                // key << 32 | number; kNoSlot where free
  // Per doubling: the first pixel numbered after it, and the old numbers' new ones.
  std::vector<std::pair<size_t, std::vector<uint32_t>>> merges;
};
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
// A free slot: no cell is numbered kNoEntry.
constexpr uint64_t kNoSlot = ~uint64_t{0};

// The cell's number, a new cell if need be; kNoEntry when the cells are full.
uint32_t cellNumber(Cells& cells, uint32_t cell) {
  const size_t mask = cells.slots.size() - 1;
  size_t slot = slotHash(cell) & mask;
  while (cells.slots[slot] != kNoSlot && cells.slots[slot] >> 32 != cell) slot = (slot + 1) & mask;
  if (cells.slots[slot] == kNoSlot) {
    if (cells.keys.size() == kMaxEntries) return kNoEntry;
    cells.slots[slot] = uint64_t{cell} << 32 | cells.keys.size();
    cells.keys.push_back(cell);
    cells.sums.push_back({});
  }
  return static_cast<uint32_t>(cells.slots[slot]);
}

// Halves every cell's channels: the key of the same colours on a grid of twice the step (the
// steps are powers of two, so v / 2s = (v / s) / 2; alpha's cells count from 1).
uint32_t coarser(uint32_t cell) {
  if (cell == 0) return 0;
  const uint32_t alpha = cell >> 24;
  const uint32_t coarseAlpha = alpha == 255 ? 255 : 1 + (alpha - 1) / 2;
  return (cell & 0x00FEFEFEu) >> 1 | coarseAlpha << 24;
}

void doubleStep(Cells& cells, size_t nextPixel) {
  std::vector<uint32_t> keys = std::move(cells.keys);
  std::vector<std::array<uint64_t, 5>> sums = std::move(cells.sums);
  cells.keys.clear();
  cells.sums.clear();
  std::fill(cells.slots.begin(), cells.slots.end(), kNoSlot);
  cells.step *= 2;
  std::vector<uint32_t> renumber(keys.size());
  for (size_t c = 0; c < keys.size(); ++c) {
    renumber[c] = cellNumber(cells, coarser(keys[c]));
    for (size_t k = 0; k < 5; ++k) cells.sums[renumber[c]][k] += sums[c][k];
  }
  cells.merges.push_back({nextPixel, std::move(renumber)});
}

// cellsAtMost bounds the cells of the first grid, so that the table fits them and no more.
Cells gatherCells(Source picture, uint32_t step, size_t cellsAtMost, std::span<uint8_t> scratch) {
  const size_t count = picture.pixels.size() / 4;
  Cells cells;
  cells.step = step;
  cells.slots.assign(slotsFor(std::min({count, cellsAtMost, kMaxEntries})), kNoSlot);
  Grid grid(step);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t key = picture.keyAt(i);
    uint32_t entry = cellNumber(cells, grid.keyOf(key));
    while (entry == kNoEntry) {
      doubleStep(cells, i);
      grid = Grid(cells.step);
      entry = cellNumber(cells, grid.keyOf(key));
    }
    std::array<uint64_t, 5>& sum = cells.sums[entry];
    // The transparent entry sums the hidden colour; it is all 0 weighted.
    const Color color = key >> 24 == 0 ? Color{static_cast<int32_t>(key & 0xFF),
                                               static_cast<int32_t>(key >> 8 & 0xFF),
                                               static_cast<int32_t>(key >> 16 & 0xFF), 0}
                                       : picture.colorAt(i);
    for (uint32_t k = 0; k < 4; ++k) sum[k] += static_cast<uint64_t>(color[k]);
    ++sum[4];
    setEntryNumber(scratch, i, entry);
  }
  return cells;
}

// The floor, as a share of the picture's root-mean-square alpha, in 256ths: kFloor from
// kFullFloorColours colours that show, kLeastFloor at 256 or fewer, in proportion between.
constexpr uint32_t kFloor = 48, kLeastFloor = 16;
constexpr uint64_t kFullFloorColours = 1024;

uint32_t floorFor(uint64_t colours) {
  if (colours >= kFullFloorColours) return kFloor;
  if (colours <= kMaxColors) return kLeastFloor;
  return kLeastFloor + static_cast<uint32_t>((kFloor - kLeastFloor) * (colours - kMaxColors) /
                                             (kFullFloorColours - kMaxColors));
}

}  // namespace

Weights::Weights(uint64_t meanSquare, uint64_t colours) {
  // weight(alpha)^2 is in proportion to alpha^2 (1 - f^2) + f^2 meanSquare, f = floor / 256;
  // in double, whose division and root round the same on every platform.
  const uint32_t floor = floorFor(colours);
  const double floorSquare = static_cast<double>(floor * floor) * static_cast<double>(meanSquare);
  const double rest = 65536.0 - floor * floor;
  const double full = 65025.0 * rest + floorSquare;
  for (uint32_t alpha = 0; alpha < 256; ++alpha) {
    const double part = static_cast<double>(alpha * alpha) * rest + floorSquare;
    colour[alpha] = static_cast<uint32_t>(255.0 * 256.0 * std::sqrt(part / full) + 0.5);
  }
}

Weights weightsFor(std::span<const uint8_t> pixels, uint64_t colours) {
  uint64_t squares = 0, shown = 0;
  for (size_t i = kAlpha; i < pixels.size(); i += 4) {
    squares += uint64_t{pixels[i]} * pixels[i];
    shown += pixels[i] != 0;
  }
  return shown == 0 ? Weights{} : Weights(squares / shown, colours);
}

Grid::Grid(uint32_t step) {
  for (uint32_t v = 0; v < 256; ++v) {
    cell[v] = static_cast<uint8_t>(v / step);
    alphaCell[v] = static_cast<uint8_t>(v == 0 ? 0 : v == 255 ? 255 : 1 + (v - 1) / step);
  }
}

uint32_t Source::keyAt(size_t i) const {
  const uint32_t key = detail::keyAt(pixels, i);
  return colourOnly ? key | 0xFF000000u : key;
}

Color Source::colorAt(size_t i) const {
  const uint8_t* p = pixels.data() + i * 4;
  return weights.weighted(p[0], p[1], p[2], colourOnly ? 255u : p[3]);
}

uint64_t countColorsUpTo(std::span<const uint8_t> pixels, uint32_t limit, Hidden hidden) {
  KeySet set;
  set.clear(slotsFor(size_t{limit} + 1));
  const bool asOne = hidden == Hidden::asOne;
  for (size_t i = 0; i < pixels.size() / 4; ++i) {
    uint32_t key = keyAt(pixels, i);
    if (asOne && key >> 24 == 0) key = 0;
    if (set.insert(key) && set.size > limit) break;
  }
  return set.size;
}

Histogram buildHistogram(Source picture, const Distinct& distinct, std::span<uint8_t> scratch) {
  Histogram histogram;
  histogram.distinct = distinct.all;
  histogram.transparentDistinct = distinct.transparent;
  // The exact colours when they fit, else the finest grid whose cells do.
  const uint32_t exact = static_cast<uint32_t>(distinct.all - distinct.transparent +
                                               (distinct.transparent > 0 ? 1 : 0));
  Cells cells = exact <= kMaxEntries ? gatherCells(picture, 1, exact, scratch)
                                     : gatherCells(picture, 2, kMaxEntries, scratch);
  histogram.step = cells.step;
  cells.slots = {};

  // Entries in the order of their keys, so classes come together: transparent, translucent,
  // opaque.
  std::vector<uint64_t> sorted(cells.keys.size()), spare;
  for (size_t c = 0; c < sorted.size(); ++c) sorted[c] = uint64_t{cells.keys[c]} << 32 | c;
  radixSort(sorted, spare, 32, 64);
  spare = {};
  std::vector<uint32_t> order(sorted.size());
  for (size_t r = 0; r < sorted.size(); ++r) order[r] = static_cast<uint32_t>(sorted[r]);
  sorted = {};
  std::vector<uint32_t> rank(order.size());
  histogram.entries.resize(order.size());
  for (size_t r = 0; r < order.size(); ++r) {
    const std::array<uint64_t, 5>& sum = cells.sums[order[r]];
    Entry& entry = histogram.entries[r];
    entry.count = static_cast<uint32_t>(sum[4]);
    for (size_t k = 0; k < 4; ++k) {
      entry.color[k] = static_cast<int32_t>((sum[k] + sum[4] / 2) / sum[4]);
    }
    if (cells.keys[order[r]] == 0) {
      for (size_t k = 0; k < 3; ++k) {
        histogram.transparentColor[k] = static_cast<uint8_t>(entry.color[k]);
      }
      entry.color = {};
    }
    rank[order[r]] = static_cast<uint32_t>(r);
  }
  // Each pixel's final number: through the merges made after it was numbered, then the rank.
  std::vector<uint32_t> final = rank;
  size_t end = picture.pixels.size() / 4;
  for (size_t m = cells.merges.size() + 1; m-- > 0;) {
    const size_t begin = m == 0 ? 0 : cells.merges[m - 1].first;
    for (size_t i = begin; i < end; ++i) setEntryNumber(scratch, i, final[entryNumber(scratch, i)]);
    if (m == 0) break;
    // Pixels numbered before merge m - 1 carry numbers it renumbered.
    const std::vector<uint32_t>& renumber = cells.merges[m - 1].second;
    std::vector<uint32_t> earlier(renumber.size());
    for (size_t c = 0; c < renumber.size(); ++c) earlier[c] = final[renumber[c]];
    final = std::move(earlier);
    end = begin;
  }
  return histogram;
}

}  // namespace quantize::detail
