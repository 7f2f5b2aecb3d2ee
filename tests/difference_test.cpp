// What the compare page shows of an edit: the heat map of each pixel's difference, and the
// palette diff of a paletted texture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "webpage/difference.h"
#include "webpage/palettediff.h"

namespace {

using Bytes = std::vector<uint8_t>;
using webpage::EntryChange;
using webpage::PaletteEntryChange;

double luminance(const uint8_t* bgra) {
  return 0.2126 * bgra[2] + 0.7152 * bgra[1] + 0.0722 * bgra[0];
}

TEST(HeatMap, ColoursGrowLighterWithTheDifferenceAndAreNeverGrey) {
  double lastLight = -1, lastOctave = -1;
  for (uint32_t size = 1; size <= 255; ++size) {
    uint8_t color[4];
    webpage::heatColor(size, color);
    EXPECT_EQ(color[3], 255);
    EXPECT_FALSE(color[0] == color[1] && color[1] == color[2]) << size << " looks grey";
    // Lighter with each step, but for the rounding of a channel.
    const double light = luminance(color);
    EXPECT_GT(light, lastLight - 0.5) << size;
    lastLight = light;
    // Each power of two clearly lighter than the one before.
    if ((size & (size - 1)) == 0) {
      EXPECT_GT(light, lastOctave + 5) << size;
      lastOctave = light;
    }
  }
  // The stops themselves, exactly (the last lies past 255, the largest difference).
  for (const webpage::HeatStop& stop : webpage::kHeatStops) {
    if (stop.size > 255) continue;
    uint8_t color[4];
    webpage::heatColor(stop.size, color);
    EXPECT_EQ(Bytes(color, color + 3), (Bytes{stop.blue, stop.green, stop.red})) << stop.size;
  }
}

TEST(HeatMap, EachBoxTakesTheColourOfItsLargestDifference) {
  // 4 x 1 reduced to 2 x 1: the left box holds differences of 3 and 200, the right none (one
  // pixel changed only where both sides are fully transparent).
  const Bytes before = {10, 10, 10, 255, 10, 10, 10, 255, 0, 0, 0, 0, 50, 50, 50, 255};
  const Bytes after = {13, 10, 10, 255, 10, 210, 10, 255, 9, 9, 9, 0, 50, 50, 50, 255};
  Bytes out;
  ASSERT_TRUE(webpage::differencePicture({4, 1}, before, after, {2, 1}, out));
  uint8_t hot[4];
  webpage::heatColor(200, hot);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(hot, hot + 4));
  EXPECT_TRUE(out[4] == out[5] && out[5] == out[6] && out[4] >= 128) << "the right box is grey";

  ASSERT_TRUE(webpage::differencePicture({4, 1}, before, after, {4, 1}, out));
  uint8_t small[4];
  webpage::heatColor(3, small);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(small, small + 4));
  EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 8), Bytes(hot, hot + 4));
  EXPECT_EQ(out[8], out[9]) << "transparent on both sides: no difference";
}

// Palettes and pictures written as letters: each letter one colour, the same on both sides.
Bytes colours(const std::string& letters) {
  Bytes bytes;
  for (const char c : letters) {
    const auto v = static_cast<uint8_t>(c);
    bytes.insert(bytes.end(), {v, static_cast<uint8_t>(v * 3), static_cast<uint8_t>(v * 7), 255});
  }
  return bytes;
}

struct Expected {
  std::vector<PaletteEntryChange> entries;
  std::vector<int> indexMap;
};

std::string describe(const std::vector<PaletteEntryChange>& entries) {
  const char* words[] = {"changed", "moved", "removed", "added"};
  std::string text;
  for (const PaletteEntryChange& e : entries) {
    text += std::string(words[static_cast<int>(e.change)]) + " " + std::to_string(e.before) + "->" +
            std::to_string(e.after) + "; ";
  }
  return text;
}

TEST(PaletteDiff, KnownEditsListExactlyTheirEntries) {
  const struct {
    const char* what;
    std::string before, after;         // palettes
    std::string oldPixels, newPixels;  // empty: pictures of other sides
    Expected want;
  } cases[] = {
      {"nothing changed", "abcd", "abcd", "aabbccdd", "aabbccdd", {{}, {0, 1, 2, 3}}},
      {"one colour repainted everywhere: changed in place",
       "abcd",
       "abxd",
       "aabbccdd",
       "aabbxxdd",
       {{{EntryChange::changed, 2, 2}}, {0, 1, 2, 3}}},
      {"two entries trade places",
       "abcd",
       "acbd",
       "aabbccdd",
       "aabbccdd",
       {{{EntryChange::moved, 1, 2}, {EntryChange::moved, 2, 1}}, {0, 2, 1, 3}}},
      // c's pixels painted with a: c is gone, d moves up into its place, a new colour e at the
      // end; the pixels of c now hold index 0.
      {"a merge, a move and an addition",
       "abcd",
       "abde",
       "abccddaa",
       "abaaddae",
       {{{EntryChange::removed, 2, -1}, {EntryChange::moved, 3, 2}, {EntryChange::added, -1, 3}},
        {0, 1, 0, 2}}},
      // The pixels of b went to the new colour x at another index: one change, not a removal
      // and an addition; c moved up.
      {"repainted into a new colour at the end",
       "abc",
       "acx",
       "abbc",
       "axxc",
       {{{EntryChange::changed, 1, 2}, {EntryChange::moved, 2, 1}}, {0, 2, 1}}},
      // Of two old colours painted into one new one, the one with more pixels changed into it.
      {"two colours into one",
       "abc",
       "ax",
       "abbbcc",
       "axxxxx",
       {{{EntryChange::changed, 1, 1}, {EntryChange::removed, 2, -1}}, {0, 1, 1}}},
      // No pixels to follow: entries are matched by colour, then by index.
      {"sides differ: by colour and index",
       "abcd",
       "adxyz",
       "",
       "",
       {{{EntryChange::removed, 1, -1},
         {EntryChange::changed, 2, 2},
         {EntryChange::moved, 3, 1},
         {EntryChange::added, -1, 3},
         {EntryChange::added, -1, 4}},
        {0, -1, 2, 1}}},
      // An entry no pixel uses, edited in the palette: changed where it stands.
      {"an unused entry edited",
       "abc",
       "abx",
       "aabb",
       "aabb",
       {{{EntryChange::changed, 2, 2}}, {0, 1, 2}}},
      // A palette holding one colour twice: the second copy, which no pixel can name, keeps its
      // place when it is kept.
      {"a repeated colour", "aba", "aba", "aabb", "aabb", {{}, {0, 1, 2}}},
  };
  for (const auto& c : cases) {
    const Bytes oldPixels = colours(c.oldPixels), newPixels = colours(c.newPixels);
    const webpage::PaletteDiff diff =
        webpage::diffPalettes(colours(c.before), colours(c.after), oldPixels, newPixels);
    EXPECT_EQ(describe(diff.entries), describe(c.want.entries)) << c.what;
    EXPECT_EQ(diff.indexMap, c.want.indexMap) << c.what;
    EXPECT_EQ(diff.byPixels, !c.oldPixels.empty()) << c.what;
  }
}

}  // namespace
