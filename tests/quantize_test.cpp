#include "quantize/quantize.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quantize/internal.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pixel = std::array<uint8_t, 4>;  // blue, green, red, alpha

struct Picture {
  uint32_t width = 0, height = 0;
  Bytes pixels;
  Pixel at(size_t i) const {
    return {pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]};
  }
};

// width x height pixels, pixel i of colour color(i).
template <typename ColorOf>
Picture draw(uint32_t width, uint32_t height, ColorOf color) {
  Picture picture{width, height, {}};
  for (uint32_t i = 0; i < width * height; ++i) {
    const Pixel p = color(i);
    picture.pixels.insert(picture.pixels.end(), p.begin(), p.end());
  }
  return picture;
}

// Colour k of a set of well spread distinct opaque colours.
Pixel spread(uint32_t k) {
  return {static_cast<uint8_t>(k * 37), static_cast<uint8_t>(k * 11 + (k >> 3) * 64),
          static_cast<uint8_t>((k >> 2) * 29), 255};
}

// A smooth picture with noise and every kind of alpha: transparent corners, a graded ring, an
// opaque middle. A fixed generator, so the picture is the same everywhere.
Picture noisyPicture(uint32_t width, uint32_t height) {
  uint32_t state = 12345;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16 & 31; };
  return draw(width, height, [&](uint32_t i) {
    const uint32_t x = i % width, y = i / width;
    const int dx = static_cast<int>(x * 2) - static_cast<int>(width);
    const int dy = static_cast<int>(y * 2) - static_cast<int>(height);
    const int r = dx * dx + dy * dy, edge = static_cast<int>(width * width);
    const int alpha = r < edge / 3 ? 255
                      : r > edge   ? 0
                                   : 255 - 255 * (r - edge / 3) / (edge * 2 / 3);
    return Pixel{static_cast<uint8_t>(x * 200 / width + next()),
                 static_cast<uint8_t>(y * 200 / height + next()),
                 static_cast<uint8_t>((x + y) * 100 / (width + height) + next()),
                 static_cast<uint8_t>(alpha)};
  });
}

std::set<Pixel> colorsOf(const Picture& picture) {
  std::set<Pixel> colors;
  for (size_t i = 0; i < picture.pixels.size() / 4; ++i) colors.insert(picture.at(i));
  return colors;
}

int alphaClass(uint8_t alpha) {
  return alpha == 0 ? 0 : alpha == 255 ? 2 : 1;
}

// What every reduction must give: at most 256 colours, the figures it reports, and alpha that
// stays 0, stays 255, or stays between.
void expectSoundReduction(const Picture& in, const quantize::Reduction& reduction) {
  ASSERT_EQ(reduction.effect, quantize::Effect::reduced);
  ASSERT_EQ(reduction.pixels.size(), in.pixels.size());
  const Picture out{in.width, in.height, reduction.pixels};
  const std::set<Pixel> colors = colorsOf(out);
  EXPECT_LE(colors.size(), quantize::kMaxColors);
  EXPECT_EQ(reduction.colorsBefore, colorsOf(in).size());
  EXPECT_EQ(reduction.colorsAfter, colors.size());
  bool shows = false;
  for (size_t i = 3; i < in.pixels.size(); i += 4) shows = shows || in.pixels[i] != 0;
  // Where nothing shows, the error is the colour's (the test of that case checks it).
  if (shows) {
    EXPECT_DOUBLE_EQ(reduction.rmse, quantize::rootMeanSquareError(in.pixels, out.pixels));
  }
  for (size_t i = 0; i < in.pixels.size() / 4; ++i) {
    ASSERT_EQ(alphaClass(in.at(i)[3]), alphaClass(out.at(i)[3])) << "pixel " << i;
  }
}

TEST(ReduceColors, PicturesOf256ColoursOrFewerAreLeftAsTheyAre) {
  const struct {
    std::string name;
    Picture picture;
  } cases[] = {
      {"one pixel", draw(1, 1,
                         [](uint32_t) {
                           return Pixel{1, 2, 3, 4};
                         })},
      {"one colour", draw(7, 5,
                          [](uint32_t) {
                            return Pixel{9, 8, 7, 0};
                          })},
      {"256 colours", draw(32, 9, [](uint32_t i) { return spread(i % 256); })},
      {"256 alphas of one colour", draw(16, 16,
                                        [](uint32_t i) {
                                          return Pixel{5, 5, 5, static_cast<uint8_t>(i)};
                                        })},
  };
  for (const auto& [name, picture] : cases) {
    for (const bool dither : {false, true}) {
      SCOPED_TRACE(name + (dither ? ", dither" : ""));
      const auto reduction =
          quantize::reduceColors(picture.pixels, picture.width, picture.height, {dither});
      EXPECT_EQ(reduction.effect, quantize::Effect::unchanged);
      EXPECT_EQ(reduction.pixels, picture.pixels);
      EXPECT_EQ(reduction.colorsBefore, colorsOf(picture).size());
      EXPECT_EQ(reduction.rmse, 0.0);
    }
  }
}

TEST(ReduceColors, EveryShapeAndAlphaGivesASoundReduction) {
  const struct {
    std::string name;
    Picture picture;
  } cases[] = {
      {"257 colours", draw(257, 1, [](uint32_t i) { return spread(i); })},
      {"odd sides, 323 colours", draw(17, 19, [](uint32_t i) { return spread(i); })},
      {"one column", draw(1, 300, [](uint32_t i) { return spread(i); })},
      {"noise over graded alpha", noisyPicture(41, 29)},
      {"257 alphas and colours", draw(257, 3,
                                      [](uint32_t i) {
                                        return Pixel{
                                            static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i / 3),
                                            static_cast<uint8_t>(i % 257 == 256 ? 255 : i % 257)};
                                      })},
  };
  for (const auto& [name, picture] : cases) {
    for (const bool dither : {false, true}) {
      SCOPED_TRACE(name + (dither ? ", dither" : ""));
      expectSoundReduction(
          picture, quantize::reduceColors(picture.pixels, picture.width, picture.height, {dither}));
    }
  }
}

TEST(ReduceColors, A257thColourCostsOnlyTheNearestPair) {
  // 256 well spread colours and one a single level from colour 100: the best palette merges
  // that pair and keeps every other colour exactly.
  Picture picture = draw(257, 2, [](uint32_t i) {
    if (i % 257 != 256) return spread(i % 257);
    Pixel near = spread(100);
    near[0] ^= 1;
    return near;
  });
  const auto reduction = quantize::reduceColors(picture.pixels, picture.width, picture.height);
  expectSoundReduction(picture, reduction);
  const Picture out{picture.width, picture.height, reduction.pixels};
  for (size_t i = 0; i < picture.pixels.size() / 4; ++i) {
    const uint32_t k = i % 257;
    if (k == 100 || k == 256) {
      EXPECT_EQ(out.at(i), out.at(i - i % 257 + 100)) << "pixel " << i;
    } else {
      EXPECT_EQ(out.at(i), picture.at(i)) << "pixel " << i;
    }
  }
  EXPECT_EQ(reduction.colorsAfter, 256u);
}

TEST(ReduceColors, APictureThatFitsOnceItsHiddenColoursAreOneKeepsEveryVisiblePixel) {
  // 200 visible colours and 100 fully transparent pixels whose colours all differ: 300 colours,
  // 201 once the hidden ones are one. Merging those alone loses nothing that can be seen, so no
  // visible pixel may change, dithered or not: not even greys a level apart, which a reduction
  // weighted by what shows would take for one colour at a faint alpha.
  const auto hidden = [](uint32_t i) {
    return Pixel{static_cast<uint8_t>(i - 150), static_cast<uint8_t>(455 - i), 9, 0};
  };
  const auto greys = [&](uint8_t alpha) {
    return draw(20, 15, [=](uint32_t i) {
      const auto level = static_cast<uint8_t>(20 + i);
      return i < 200 ? Pixel{level, level, level, alpha} : hidden(i);
    });
  };
  const struct {
    std::string name;
    Picture picture;
  } cases[] = {
      {"spread opaque colours",
       draw(20, 15, [&](uint32_t i) { return i < 200 ? spread(i) : hidden(i); })},
      {"greys a level apart at alpha 128", greys(128)},
      {"greys a level apart at alpha 60", greys(60)},
      {"greys a level apart at alpha 1", greys(1)},
  };
  for (const auto& [name, picture] : cases) {
    for (const bool dither : {false, true}) {
      SCOPED_TRACE(name + (dither ? ", dither" : ""));
      const auto reduction =
          quantize::reduceColors(picture.pixels, picture.width, picture.height, {dither});
      EXPECT_EQ(reduction.effect, quantize::Effect::transparentMerged);
      EXPECT_EQ(reduction.colorsBefore, 300u);
      EXPECT_EQ(reduction.colorsAfter, 201u);
      EXPECT_EQ(reduction.transparentColorsMerged, 100u);
      EXPECT_EQ(reduction.rmse, 0.0);
      const Picture out{picture.width, picture.height, reduction.pixels};
      EXPECT_EQ(colorsOf(out).size(), 201u);
      for (size_t i = 0; i < 200; ++i) ASSERT_EQ(out.at(i), picture.at(i)) << "pixel " << i;
      // The hidden colour is their mean (blue 50-149, green 156-255), so that a game that draws
      // it (filtering at an edge) sees the colours that were there.
      for (size_t i = 200; i < 300; ++i) {
        ASSERT_EQ(out.at(i), (Pixel{100, 206, 9, 0})) << "pixel " << i;
      }
    }
  }
}

TEST(ReduceColors, HiddenColoursAreMergedAlsoWhenVisibleOnesMustBeReduced) {
  // 300 visible colours and 50 hidden ones: the visible ones are reduced and the hidden ones
  // all take one colour, and the report says how many there were.
  const Picture picture = draw(25, 14, [](uint32_t i) {
    return i < 300 ? spread(i) : Pixel{static_cast<uint8_t>(i), 3, 4, 0};
  });
  const auto reduction = quantize::reduceColors(picture.pixels, picture.width, picture.height);
  expectSoundReduction(picture, reduction);
  EXPECT_EQ(reduction.transparentColorsMerged, 50u);
  EXPECT_GT(reduction.rmse, 0.0);
  const Picture out{picture.width, picture.height, reduction.pixels};
  for (size_t i = 300; i < 350; ++i) EXPECT_EQ(out.at(i), out.at(300)) << "pixel " << i;
}

TEST(ReduceColors, APictureInWhichNothingShowsIsReducedByColour) {
  // Every pixel transparent, 320 colours: drawn additively, alpha ignored, the colours are the
  // picture. They are reduced as if opaque and the alpha stays 0.
  Picture picture = draw(40, 8, [](uint32_t i) {
    Pixel p = spread(i);
    p[3] = 0;
    return p;
  });
  Picture opaque = picture;
  for (size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
  for (const bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dither" : "nearest");
    const auto reduction =
        quantize::reduceColors(picture.pixels, picture.width, picture.height, {dither});
    expectSoundReduction(picture, reduction);
    const auto asOpaque =
        quantize::reduceColors(opaque.pixels, opaque.width, opaque.height, {dither});
    Bytes expected = asOpaque.pixels;
    for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 0;
    EXPECT_EQ(reduction.pixels, expected);
    EXPECT_GT(reduction.colorsAfter, 200u);
    EXPECT_EQ(reduction.transparentColorsMerged, 0u);
    // The error reported is the colour's, as for the opaque picture.
    EXPECT_GT(reduction.rmse, 0.0);
    EXPECT_EQ(reduction.rmse, asOpaque.rmse);
  }
}

TEST(ReduceColors, MoreColoursThanTheHistogramHoldsStillMapEachPixelToItsNearest) {
  // More colours than the histogram keeps exactly, so it counts cells of a coarser grid: 270,400
  // under every kind of alpha, and 313,600 of noise, whose cells overflow the grid first tried
  // (the cells merge as the grid coarsens). Every colour is still counted, alpha keeps its class
  // and each opaque pixel takes the nearest colour of the palette.
  uint32_t state = 99;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
  const struct {
    std::string name;
    Picture picture;
  } cases[] = {
      {"every alpha", draw(520, 520,
                           [](uint32_t i) {
                             const uint32_t part = i >> 16;
                             const uint8_t alphas[] = {255, 200, 90, 0, 255};
                             return Pixel{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                          static_cast<uint8_t>(part * 50 + (i & 7)), alphas[part]};
                           })},
      {"noise", draw(560, 560,
                     [&](uint32_t) {
                       const uint32_t bits = next();
                       return Pixel{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                    static_cast<uint8_t>(bits >> 16), 255};
                     })},
  };
  const auto distance = [](const Pixel& a, const Pixel& b) {
    int sum = 0;
    for (size_t k = 0; k < 4; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
  };
  for (const auto& [name, picture] : cases) {
    SCOPED_TRACE(name);
    const auto reduction = quantize::reduceColors(picture.pixels, picture.width, picture.height);
    expectSoundReduction(picture, reduction);
    ASSERT_GT(reduction.colorsBefore, 262144u);
    const Picture out{picture.width, picture.height, reduction.pixels};
    std::vector<Pixel> opaque;
    for (const Pixel& p : colorsOf(out)) {
      if (p[3] == 255) opaque.push_back(p);
    }
    for (size_t i = 0; i < picture.pixels.size() / 4; i += 13) {
      if (picture.at(i)[3] != 255) continue;
      int best = INT32_MAX;
      for (const Pixel& p : opaque) best = std::min(best, distance(picture.at(i), p));
      ASSERT_EQ(distance(picture.at(i), out.at(i)), best) << "pixel " << i;
    }
  }
}

TEST(ReduceColors, FaintColoursCountAsLittleAsTheyShow) {
  // 250 well spread opaque colours and 250 as spread at alpha 8: 500 colours for 256 entries.
  // Weighted by what shows, most entries go to the opaque colours (190 here; unweighted, half
  // would, and 39 opaque colours would stay exact).
  const Picture picture = draw(50, 10, [](uint32_t i) {
    Pixel p = spread(i % 250);
    if (i >= 250) p[3] = 8;
    return p;
  });
  const auto reduction = quantize::reduceColors(picture.pixels, picture.width, picture.height);
  expectSoundReduction(picture, reduction);
  const Picture out{picture.width, picture.height, reduction.pixels};
  size_t exact = 0;
  for (size_t i = 0; i < 250; ++i) exact += out.at(i) == picture.at(i);
  EXPECT_GE(exact, 100u);
}

TEST(ReduceColors, AFewColoursTooManyAreMergedWhereTheyShowLeast) {
  // A sprite's 180 opaque colours 3 levels apart and a halo of 150 colours at alpha 8, 40
  // levels apart: 330 colours, 74 too many. What shows least is the halo (40 levels at alpha 8
  // are about 1.3 levels seen), so the merges fall there and every opaque pixel stays exact; a
  // floor of colour's weight as high as for thousands of colours would merge opaque ones.
  const Picture picture = draw(33, 10, [](uint32_t i) {
    if (i < 180) {
      return Pixel{static_cast<uint8_t>(60 + i % 15 * 3), static_cast<uint8_t>(90 + i / 15 * 3),
                   120, 255};
    }
    const uint32_t k = i - 180;
    return Pixel{static_cast<uint8_t>(k % 6 * 40), static_cast<uint8_t>(k / 6 % 5 * 40),
                 static_cast<uint8_t>(k / 30 * 40), 8};
  });
  const auto reduction = quantize::reduceColors(picture.pixels, picture.width, picture.height);
  expectSoundReduction(picture, reduction);
  const Picture out{picture.width, picture.height, reduction.pixels};
  for (size_t i = 0; i < 180; ++i) ASSERT_EQ(out.at(i), picture.at(i)) << "pixel " << i;
}

TEST(ReduceColors, AFaintPictureIsReducedAsFinelyAsABrightOne) {
  // 576 well spread colours at alpha 1 to 6, as a faint haze is: weighted by what shows they lie
  // within a few levels of each other, so the cuts that seed the palette must be finer than a
  // level, and colour's floor of weight must not outweigh what shows. A palette of 256 then
  // holds them within a fraction of a level (0.16; 0.95 with cuts a level apart and a floor
  // that ignored the picture's alpha).
  const Picture picture = draw(24, 24, [](uint32_t i) {
    Pixel p = spread(i);
    std::swap(p[0], p[2]);
    p[3] = static_cast<uint8_t>(1 + i % 6);
    return p;
  });
  const auto reduction = quantize::reduceColors(picture.pixels, picture.width, picture.height);
  expectSoundReduction(picture, reduction);
  EXPECT_LT(quantize::alphaWeightedError(picture.pixels, reduction.pixels), 0.3);
}

TEST(AlphaWeightedError, ColourCountsAsMuchAsItShows) {
  const struct {
    Pixel a, b;
    double error;
  } cases[] = {
      {{0, 0, 10, 255}, {0, 0, 20, 255}, 5.0},  // opaque: as the plain error, sqrt(100 / 4)
      {{0, 0, 10, 51}, {0, 0, 20, 51}, 1.0},    // a fifth shows: 10 x 51 / 255 = 2
      {{9, 9, 9, 0}, {200, 1, 50, 0}, 0.0},     // nothing shows
      {{0, 0, 0, 255}, {0, 0, 0, 155}, 50.0},   // alpha at full weight
  };
  for (const auto& [a, b, error] : cases) {
    EXPECT_NEAR(quantize::alphaWeightedError(Bytes(a.begin(), a.end()), Bytes(b.begin(), b.end())),
                error, 1e-9);
  }
}

TEST(ReduceColors, DitherSparesFlatMatchedAndBusyAreas) {
  // Three bands side by side: a flat colour, a smooth ramp, noise. The ramp is dithered; the
  // flat band, whose colour the palette holds, takes no error from it, and the busy noise,
  // which hides banding itself, is left as the nearest colours are.
  uint32_t state = 5;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16 & 63; };
  const Picture picture = draw(96, 32, [&](uint32_t i) {
    const uint32_t x = i % 96, y = i / 96;
    if (x < 32) return Pixel{70, 120, 170, 255};
    if (x < 64) {
      return Pixel{static_cast<uint8_t>(40 + (x - 32) * 4 + y), static_cast<uint8_t>(60 + y * 3),
                   static_cast<uint8_t>(100 + (x - 32) * 2), 255};
    }
    return Pixel{static_cast<uint8_t>(next() * 4), static_cast<uint8_t>(next() * 4),
                 static_cast<uint8_t>(next() * 4), 255};
  });
  const auto nearest = quantize::reduceColors(picture.pixels, 96, 32, {false});
  const auto dithered = quantize::reduceColors(picture.pixels, 96, 32, {true});
  expectSoundReduction(picture, dithered);
  const Picture plain{96, 32, nearest.pixels}, out{96, 32, dithered.pixels};
  size_t ramp = 0;
  for (size_t i = 0; i < picture.pixels.size() / 4; ++i) {
    const uint32_t x = i % 96;
    if (x < 32) {
      ASSERT_EQ(out.at(i), picture.at(i)) << "pixel " << i;
    } else if (x >= 65) {
      ASSERT_EQ(out.at(i), plain.at(i)) << "pixel " << i;
    } else {
      ramp += out.at(i) != plain.at(i);
    }
  }
  EXPECT_GT(ramp, 100u);
}

TEST(ReduceColors, SoftEdgesKeepGradedAlpha) {
  // Four far-apart colours, each under every alpha from 0 to 255: 1021 colours. The palette
  // must spend its entries on alpha steps, not collapse alpha to 0 and 255.
  const Pixel hues[] = {{250, 10, 10, 0}, {10, 250, 10, 0}, {10, 10, 250, 0}, {200, 200, 30, 0}};
  const Picture picture = draw(256, 4, [&](uint32_t i) {
    Pixel p = hues[i / 256];
    p[3] = static_cast<uint8_t>(i % 256);
    return p;
  });
  for (const bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dither" : "nearest");
    const auto reduction =
        quantize::reduceColors(picture.pixels, picture.width, picture.height, {dither});
    expectSoundReduction(picture, reduction);
    const Picture out{picture.width, picture.height, reduction.pixels};
    std::set<uint8_t> alphas;
    int worst = 0;
    for (size_t i = 0; i < picture.pixels.size() / 4; ++i) {
      alphas.insert(out.at(i)[3]);
      worst = std::max(worst, std::abs(out.at(i)[3] - picture.at(i)[3]));
    }
    EXPECT_GE(alphas.size(), 48u);
    EXPECT_LE(worst, dither ? 12 : 4);
  }
}

TEST(ReduceColors, DitherKeepsTheAverageColourOfAnArea) {
  // Over 4 x 4 blocks of a smooth gradient, error diffusion gets the mean colour nearer than
  // the bands of the nearest-colour mapping do.
  const Picture picture = draw(80, 80, [](uint32_t i) {
    const uint32_t x = i % 80, y = i / 80;
    return Pixel{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 3),
                 static_cast<uint8_t>((x + y) % 256), 255};
  });
  const auto blockError = [&](const Bytes& pixels) {
    int64_t total = 0;
    for (uint32_t block = 0; block < 20 * 20; ++block) {
      for (int k = 0; k < 4; ++k) {
        int64_t difference = 0;
        for (uint32_t p = 0; p < 16; ++p) {
          const uint32_t at = ((block / 20 * 4 + p / 4) * 80 + block % 20 * 4 + p % 4) * 4 + k;
          difference += int{pixels[at]} - int{picture.pixels[at]};
        }
        total += difference * difference;
      }
    }
    return total;
  };
  const auto nearest = quantize::reduceColors(picture.pixels, 80, 80, {false});
  const auto dithered = quantize::reduceColors(picture.pixels, 80, 80, {true});
  expectSoundReduction(picture, dithered);
  // Where the picture is smooth the error moves in full: diffusion damped to three quarters
  // gets about 1.6.
  EXPECT_LT(blockError(dithered.pixels) * 5 / 3, blockError(nearest.pixels));
}

TEST(MapToPalette, EachPixelTakesTheNearestEntryOfItsAlphaClass) {
  const Pixel red{0, 0, 255, 255}, blue{255, 0, 0, 255}, grey{128, 128, 128, 128},
      clear{0, 0, 0, 0};
  const std::vector<Pixel> full = {red, blue, grey, clear, red}, opaque = {red, blue},
                           faint = {{0, 0, 250, 40}, {250, 0, 0, 40}};
  const struct {
    const char* name;
    const std::vector<Pixel>& palette;
    Pixel pixel, taken;
  } cases[] = {
      {"a colour the palette holds is kept", full, blue, blue},
      {"equal entries: the first", full, red, red},
      {"near an opaque entry", full, {10, 20, 240, 255}, red},
      {"translucent takes translucent", full, {120, 135, 128, 100}, grey},
      {"opaque stays opaque, however near a translucent entry", full, {128, 128, 128, 255}, red},
      {"transparent takes the transparent entry", full, {50, 60, 70, 0}, clear},
      {"no translucent entry: the nearest opaque", opaque, {240, 10, 10, 90}, blue},
      {"no transparent entry: the nearest translucent first", faint, {250, 0, 10, 0}, faint[1]},
      {"no opaque entry: the nearest translucent", faint, {0, 0, 255, 255}, faint[0]},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    Bytes palette;
    for (const Pixel& entry : one.palette)
      palette.insert(palette.end(), entry.begin(), entry.end());
    const Bytes pixels(one.pixel.begin(), one.pixel.end());
    for (const bool dither : {false, true}) {
      const auto mapped = quantize::mapToPalette(pixels, 1, 1, palette, {dither});
      ASSERT_EQ(mapped.effect, quantize::Effect::reduced);
      EXPECT_EQ(mapped.pixels, Bytes(one.taken.begin(), one.taken.end()));
    }
  }
  // A palette that is no palette.
  const Bytes pixel(4);
  for (const Bytes& palette : {Bytes{}, Bytes(5), Bytes(4 * 257)}) {
    EXPECT_EQ(quantize::mapToPalette(pixel, 1, 1, palette).effect, quantize::Effect::badSize);
  }
  EXPECT_EQ(quantize::mapToPalette(pixel, 2, 1, Bytes(4)).effect, quantize::Effect::badSize);
}

TEST(MapToPalette, DitherKeepsTheToneOfARampOnAFewColours) {
  // A grey ramp onto black, mid grey and white: plain, each pixel takes the nearest and the ramp
  // is three bands; dithered, the mean of each column's 4 x 4 blocks follows the ramp.
  const Picture ramp = draw(64, 16, [](uint32_t i) {
    const auto level = static_cast<uint8_t>(i % 64 * 4);
    return Pixel{level, level, level, 255};
  });
  const Bytes palette = {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255};
  const auto plain = quantize::mapToPalette(ramp.pixels, 64, 16, palette);
  const auto dithered = quantize::mapToPalette(ramp.pixels, 64, 16, palette, {true});
  const auto columnError = [&](const Bytes& pixels) {
    int64_t total = 0;
    for (uint32_t x = 0; x < 64; x += 4) {
      int64_t difference = 0;
      for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t dx = 0; dx < 4; ++dx) {
          const size_t at = (size_t{y} * 64 + x + dx) * 4;
          difference += int{pixels[at]} - int{ramp.pixels[at]};
        }
      }
      total += difference * difference;
    }
    return total;
  };
  for (const auto* mapped : {&plain, &dithered}) {
    for (size_t i = 0; i < mapped->pixels.size(); i += 4) {
      const uint8_t level = mapped->pixels[i];
      ASSERT_TRUE(level == 0 || level == 128 || level == 255) << "pixel " << i / 4;
    }
  }
  EXPECT_EQ(plain.colorsAfter, 3u);
  // The palette is sparse and the ramp smooth: the error moves in full (damped to three
  // quarters, the tone is only about 3 x nearer than plain).
  EXPECT_LT(columnError(dithered.pixels) * 6, columnError(plain.pixels));
}

TEST(MapToPalette, DitherReachesForNoFarOffColour) {
  // A flat colour just off a line of greys 4 levels apart, with bluish entries farther off:
  // the blue the greys cannot show must not pile up until a pixel takes a bluish speck.
  Bytes palette;
  for (int level = 0; level < 256; level += 4) {
    const auto grey = static_cast<uint8_t>(level);
    palette.insert(palette.end(), {grey, grey, grey, 255});
  }
  for (int level = 0; level < 240; level += 48) {
    const auto grey = static_cast<uint8_t>(level);
    palette.insert(palette.end(), {static_cast<uint8_t>(level + 60), grey, grey, 255});
  }
  const Picture flat = draw(48, 48, [](uint32_t) { return Pixel{108, 100, 100, 255}; });
  const auto dithered = quantize::mapToPalette(flat.pixels, 48, 48, palette, {true});
  ASSERT_EQ(dithered.effect, quantize::Effect::reduced);
  std::set<Pixel> taken;
  for (size_t i = 0; i < dithered.pixels.size(); i += 4) {
    const Pixel p{dithered.pixels[i], dithered.pixels[i + 1], dithered.pixels[i + 2], 255};
    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << i / 4 << " took a bluish entry";
    taken.insert(p);
  }
  EXPECT_GT(taken.size(), 1u);  // still dithered along the greys
}

// FNV-1a of the bytes.
uint64_t digest(const Bytes& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

TEST(ReduceColors, SameBytesOnEveryRunThreadAndCompiler) {
  // Noise under every kind of alpha, and a smooth ramp under graded alpha (which is dithered
  // in full, noise much less: dithering spares busy areas); a small noisy picture of a few
  // hundred colours, whose floor of colour's weight lies between the least and the full.
  const Picture noise = noisyPicture(48, 40), few = noisyPicture(32, 24);
  const Picture smooth = draw(48, 40, [](uint32_t i) {
    const uint32_t x = i % 48, y = i / 48;
    return Pixel{static_cast<uint8_t>(40 + x * 3), static_cast<uint8_t>(90 + y * 2),
                 static_cast<uint8_t>(200 - x - y), static_cast<uint8_t>(y < 20 ? 255 : 250 - y)};
  });
  const struct {
    const char* name;
    const Picture& picture;
    bool dither;
    uint64_t pinned;
  } cases[] = {
      {"noise, nearest", noise, false, 7506458107220394270u},
      {"noise, dither", noise, true, 8621809525500733788u},
      {"smooth, nearest", smooth, false, 11633295300115390231u},
      {"smooth, dither", smooth, true, 1218777947219827374u},
      {"few colours, nearest", few, false, 8360386027042794434u},
      {"few colours, dither", few, true, 3335070241671468710u},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    const Picture& picture = one.picture;
    const bool dither = one.dither;
    const Bytes first =
        quantize::reduceColors(picture.pixels, picture.width, picture.height, {dither}).pixels;
    std::vector<Bytes> results(4);
    std::vector<std::thread> threads;
    for (Bytes& result : results) {
      threads.emplace_back([&] {
        result =
            quantize::reduceColors(picture.pixels, picture.width, picture.height, {dither}).pixels;
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const Bytes& result : results) EXPECT_EQ(result, first);
    // Pinned: every build (g++ and clang, with and without sanitizers, and mingw's under wine)
    // must give these bytes. A change to the algorithm changes them on purpose; a change on
    // one compiler alone is a fault.
    EXPECT_EQ(digest(first), one.pinned);
  }
}

TEST(Refine, EveryEntryEndsAtItsNearestCluster) {
  // Close colours, opaque and translucent, of uneven counts and small error, so that moves run:
  // after a move most passes look only at the clusters that moved, and must still find each
  // entry's nearest (equal distances to the lower number) as a search of every cluster does.
  using namespace quantize::detail;
  std::vector<Entry> entries;
  const Weights weights;
  uint32_t state = 7;
  for (const uint32_t alpha : {128u, 255u}) {
    for (uint32_t k = 0; k < 2048; ++k) {
      state = state * 1103515245u + 12345u;
      entries.push_back({weights.weighted(60 + k % 16, 90 + k / 16 % 16, 30 + k / 256 * 3, alpha),
                         1 + (state >> 16) % 40});
    }
  }
  std::vector<uint16_t> owner;
  std::vector<Cluster> clusters = splitBoxes(entries, quantize::kMaxColors, weights, owner);
  refine(entries, weights, clusters, owner, 12);
  for (size_t e = 0; e < entries.size(); ++e) {
    size_t best = clusters.size();
    for (size_t c = 0; c < clusters.size(); ++c) {
      if (clusters[c].alphaClass != classOf(entries[e].color[kAlpha])) continue;
      if (best == clusters.size() || distance(clusters[c].color, entries[e].color) <
                                         distance(clusters[best].color, entries[e].color)) {
        best = c;
      }
    }
    ASSERT_EQ(owner[e], best) << "entry " << e;
  }
}

TEST(Nearest, FindsTheNearestClusterFromAnyHint) {
  // Short lists, so that far queries run off them and the search goes on from what it found, or
  // looks at every cluster; some clusters equal, so that ties must go to the lower number. Every
  // answer must be a search of all clusters of the class.
  using namespace quantize::detail;
  uint32_t state = 99;
  const auto next = [&state](uint32_t range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int32_t>((state >> 8) % range);
  };
  std::vector<Cluster> clusters;
  for (int c = 0; c < 200; ++c) {
    const AlphaClass alphaClass = c % 3 == 0 ? AlphaClass::translucent : AlphaClass::opaque;
    Color color{next(kFull), next(kFull), next(kFull), 0};
    color[kAlpha] = alphaClass == AlphaClass::opaque ? kFull : next(kFull - kUnit) + 1;
    if (c % 10 == 9) color = clusters[static_cast<size_t>(c - 3)].color;  // the same class
    clusters.push_back({color, alphaClass, {}});
  }
  for (const size_t kept : {size_t{2}, kNearForEntries, kNearForPixels}) {
    const NearestIndex index = buildIndex(clusters, kept);
    for (int query = 0; query < 3000; ++query) {
      const AlphaClass alphaClass = query % 2 ? AlphaClass::translucent : AlphaClass::opaque;
      // Near a cluster, or anywhere.
      Color at{next(kFull), next(kFull), next(kFull), next(kFull)};
      if (query % 4 < 2) {
        at = clusters[static_cast<size_t>(next(200))].color;
        for (int32_t& v : at) v += next(20 * kUnit) - 10 * kUnit;
      }
      uint16_t hint = static_cast<uint16_t>(next(200));
      while (clusters[hint].alphaClass != alphaClass)
        hint = static_cast<uint16_t>((hint + 1) % 200);
      size_t best = clusters.size();
      for (size_t c = 0; c < clusters.size(); ++c) {
        if (clusters[c].alphaClass != alphaClass) continue;
        if (best == clusters.size() ||
            distance(clusters[c].color, at) < distance(clusters[best].color, at)) {
          best = c;
        }
      }
      ASSERT_EQ(nearest(index, at, alphaClass, hint), best)
          << "kept " << kept << ", query " << query;
    }
  }
}

TEST(ReduceColors, RefusesPixelsThatDoNotFitTheSides) {
  const Bytes pixels(4 * 12);
  for (const auto& [width, height] : {std::pair{3u, 5u}, {5u, 2u}, {0u, 12u}, {65536u, 65536u}}) {
    const auto reduction = quantize::reduceColors(pixels, width, height);
    EXPECT_EQ(reduction.effect, quantize::Effect::badSize);
    EXPECT_TRUE(reduction.pixels.empty());
  }
  EXPECT_EQ(quantize::reduceColors(Bytes(4 * 12 + 1), 3, 4).effect, quantize::Effect::badSize);
  EXPECT_EQ(quantize::reduceColors({}, 0, 0).effect, quantize::Effect::unchanged);
}

}  // namespace
