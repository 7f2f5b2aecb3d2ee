// Colour reduction for paletted import: an image of more than 256 colours becomes one of at most
// 256, chosen in RGBA with alpha a full channel and colour weighted by what shows (colour times
// alpha, with a floor, so a faint pixel's colour counts less than an opaque one's). The palette
// order and the index stream are left to the palette builder, which runs on the reduced pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quantize {

// The most colours a reduced image holds.
inline constexpr uint32_t kMaxColors = 256;

struct Options {
  // Error diffusion (Floyd-Steinberg, alpha-aware, selective: in full where the picture is
  // smooth, none where it is busy or the palette already matches, and never so far that a
  // pixel takes a far-off colour); without it every pixel takes its nearest palette colour.
  bool dither = false;
};

// What a reduction did to the picture.
enum class Effect {
  unchanged,  // 256 colours or fewer: pixels is the input, byte for byte
  // 256 colours or fewer once the fully transparent pixels share one: pixels is the input with
  // those given one colour, every other pixel exactly as it was
  transparentMerged,
  reduced,  // pixels holds at most 256 colours
  badSize,  // the pixel span is not width x height x 4 bytes: pixels is empty
};

struct Reduction {
  Effect effect = Effect::badSize;
  std::vector<uint8_t> pixels;  // blue, green, red, alpha; same layout as the input
  uint64_t colorsBefore = 0;    // distinct colours of the input, compared on all four bytes
  uint64_t colorsAfter = 0;     // distinct colours of pixels
  // rootMeanSquareError(input, pixels); where no pixel shows, of the colour alone
  double rmse = 0;
  // Distinct colours of the fully transparent pixels when they were all given one colour, so
  // as to spend the palette on what shows; 0 when they were not merged so.
  uint64_t transparentColorsMerged = 0;
};

// Reduces width x height pixels of 4 bytes (blue, green, red, alpha; rows in any order, the
// same order out). The same input gives the same bytes on every run and platform.
//  - Fully transparent pixels (alpha 0) all take one colour, the mean of theirs, unless no
//    pixel shows: then the picture is reduced by colour alone, as if opaque, its alpha kept (a
//    game may draw it additively, ignoring alpha).
//  - When that alone leaves 256 colours or fewer, nothing else changes, dithered or not.
//  - Opaque pixels (alpha 255) stay opaque and partly transparent ones stay partly transparent,
//    so alpha masks and alpha tests keep their shape.
Reduction reduceColors(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                       const Options& options = {});

// Maps each pixel onto the given palette (1 to 256 entries of 4 bytes, in the pixels' order),
// each taking the entry nearest by the measure the reduction uses, or with options.dither the
// error diffused as the reduction diffuses it. A pixel keeps its alpha class (transparent,
// translucent, opaque) where the palette has an entry of it; where it has none, it takes the
// nearest entry of the next class that it has (translucent before the other). The palette
// stays as it is: a colour it holds is kept exactly, and equal entries go to the first. The
// outcome is reduced, or badSize also for a palette of no entries, of more than 256 or of a
// size that is not a multiple of 4.
Reduction mapToPalette(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                       std::span<const uint8_t> palette, const Options& options = {});

// The root-mean-square difference of two pictures of 4-byte pixels (either channel order), over
// all four channels on the 0-255 scale. Where both pixels are fully transparent their colour
// cannot be seen and counts as equal.
double rootMeanSquareError(std::span<const uint8_t> a, std::span<const uint8_t> b);

// The same, weighted by what shows: each colour channel times its alpha (premultiplied, on the
// 0-255 scale), alpha itself at full weight.
double alphaWeightedError(std::span<const uint8_t> a, std::span<const uint8_t> b);

// The distinct colours of 4-byte pixels, compared on all four bytes, counted up to limit + 1:
// cheap, for the images that need no reduction (and a gallery's count, "more than 256").
uint64_t countColors(std::span<const uint8_t> pixels, uint32_t limit);

}  // namespace quantize
