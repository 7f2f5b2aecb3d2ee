#include "webpage/palettediff.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace webpage {
namespace {

constexpr std::size_t kEntry = 4;
constexpr std::size_t kMostEntries = 256;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

uint32_t colorAt(std::span<const uint8_t> bytes, std::size_t index) {
  uint32_t color = 0;
  std::memcpy(&color, bytes.data() + index * kEntry, kEntry);
  return color;
}

// Each colour's indices in a palette, in order.
using Places = std::unordered_map<uint32_t, std::vector<std::size_t>>;

Places placesOf(std::span<const uint8_t> palette) {
  Places places;
  for (std::size_t i = 0; i < palette.size() / kEntry; ++i)
    places[colorAt(palette, i)].push_back(i);
  return places;
}

std::size_t firstPlace(const Places& places, uint32_t color) {
  const auto found = places.find(color);
  return found == places.end() ? kNone : found->second.front();
}

// How many pixels of each old index hold each new index now: votes[old * newCount + new].
std::vector<uint32_t> countVotes(const Places& before, const Places& after, std::size_t oldCount,
                                 std::size_t newCount, std::span<const uint8_t> beforePixels,
                                 std::span<const uint8_t> afterPixels) {
  std::vector<uint32_t> votes(oldCount * newCount, 0);
  const std::size_t pixels = std::min(beforePixels.size(), afterPixels.size()) / kEntry;
  // Pictures come in runs of one colour: the last pair looked up is kept.
  uint32_t lastA = 0, lastB = 0;
  std::size_t oldIndex = kNone, newIndex = kNone;
  for (std::size_t p = 0; p < pixels; ++p) {
    const uint32_t a = colorAt(beforePixels, p);
    const uint32_t b = colorAt(afterPixels, p);
    if (p == 0 || a != lastA || b != lastB) {
      oldIndex = firstPlace(before, a);
      newIndex = firstPlace(after, b);
      lastA = a;
      lastB = b;
    }
    if (oldIndex != kNone && newIndex != kNone) ++votes[oldIndex * newCount + newIndex];
  }
  return votes;
}

int asIndex(std::size_t index) {
  return index == kNone ? -1 : static_cast<int>(index);
}

}  // namespace

PaletteDiff diffPalettes(std::span<const uint8_t> before, std::span<const uint8_t> after,
                         std::span<const uint8_t> beforePixels,
                         std::span<const uint8_t> afterPixels) {
  const std::size_t oldCount = before.size() / kEntry;
  const std::size_t newCount = after.size() / kEntry;
  const Places oldPlaces = placesOf(before);
  const Places newPlaces = placesOf(after);
  PaletteDiff diff;
  // The votes take a count for each pair of entries: for palettes as IMG files hold them.
  diff.byPixels = !beforePixels.empty() && beforePixels.size() == afterPixels.size() &&
                  oldCount <= kMostEntries && newCount <= kMostEntries;

  // Where the pixels of each old index went: the new index most of them hold.
  std::vector<std::size_t> target(oldCount, kNone);
  std::vector<uint32_t> held(oldCount, 0);
  if (diff.byPixels) {
    const std::vector<uint32_t> votes =
        countVotes(oldPlaces, newPlaces, oldCount, newCount, beforePixels, afterPixels);
    for (std::size_t i = 0; i < oldCount; ++i) {
      for (std::size_t j = 0; j < newCount; ++j) {
        if (votes[i * newCount + j] > held[i]) {
          held[i] = votes[i * newCount + j];
          target[i] = j;
        }
      }
    }
  }

  // Kept where the colour stands at its own index; moved where it stands at another one free.
  std::vector<std::size_t> claimedBy(newCount, kNone);
  std::vector<std::size_t> placed(oldCount, kNone);
  for (std::size_t i = 0; i < oldCount && i < newCount; ++i) {
    if (colorAt(before, i) == colorAt(after, i)) placed[i] = claimedBy[i] = i;
  }
  std::vector<PaletteEntryChange> changes;
  for (std::size_t i = 0; i < oldCount; ++i) {
    const auto found = newPlaces.find(colorAt(before, i));
    if (placed[i] != kNone || found == newPlaces.end()) continue;
    const auto free = std::find_if(found->second.begin(), found->second.end(),
                                   [&](std::size_t j) { return claimedBy[j] == kNone; });
    if (free == found->second.end()) continue;
    claimedBy[*free] = i;
    placed[i] = *free;
    changes.push_back({EntryChange::moved, asIndex(i), asIndex(*free)});
  }

  // The old entries whose colour is gone, those that held the most pixels first: changed into
  // the new colour their pixels took (an entry no pixel used: the one at its own index), or
  // removed.
  std::vector<std::size_t> gone;
  for (std::size_t i = 0; i < oldCount; ++i) {
    if (placed[i] == kNone) gone.push_back(i);
  }
  std::stable_sort(gone.begin(), gone.end(),
                   [&](std::size_t a, std::size_t b) { return held[a] > held[b]; });
  for (const std::size_t i : gone) {
    const std::size_t j = target[i] != kNone ? target[i] : i < newCount ? i : kNone;
    if (j != kNone && claimedBy[j] == kNone && !oldPlaces.contains(colorAt(after, j))) {
      claimedBy[j] = i;
      placed[i] = j;
      changes.push_back({EntryChange::changed, asIndex(i), asIndex(j)});
    } else {
      changes.push_back({EntryChange::removed, asIndex(i), -1});
    }
  }
  std::stable_sort(
      changes.begin(), changes.end(),
      [](const PaletteEntryChange& a, const PaletteEntryChange& b) { return a.before < b.before; });
  for (std::size_t j = 0; j < newCount; ++j) {
    if (claimedBy[j] == kNone) changes.push_back({EntryChange::added, -1, asIndex(j)});
  }
  diff.entries = std::move(changes);
  diff.indexMap.resize(oldCount);
  for (std::size_t i = 0; i < oldCount; ++i) {
    diff.indexMap[i] = asIndex(target[i] != kNone ? target[i] : placed[i]);
  }
  return diff;
}

}  // namespace webpage
