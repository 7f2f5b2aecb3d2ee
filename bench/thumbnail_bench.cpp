// The gallery's box filter on the sides it meets: a 256 x 256 texture into 160 x 160 (boxes of
// one and two pixels), a large one into boxes of many, and an uneven one; and a file manager's
// thumbnail of a whole file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "convert/convert.h"
#include "texture/thumbnail.h"
#include "webpage/thumbnail.h"

namespace {

void BM_Reduce(benchmark::State& state) {
  const webpage::Sides image{static_cast<uint32_t>(state.range(0)),
                             static_cast<uint32_t>(state.range(1))};
  std::vector<uint8_t> pixels(std::size_t{image.width} * image.height * 4);
  std::mt19937 random(7);
  for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(random());
  const webpage::Sides to = webpage::thumbnailSides(image);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!webpage::reduce(image, pixels, to, out)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_Reduce)->Args({256, 256})->Args({1024, 1024})->Args({333, 171})->Args({4096, 64});

// A file manager's thumbnail of a 1024 x 1024 IMG file in memory, as texbatch thumbnail and
// texthumb.dll make it: decoded, then reduced to 256 (or 128) on its longer side. Unpaletted
// (0) or paletted (1) with 256 colours scattered over the picture.
void BM_ThumbnailOf(benchmark::State& state) {
  const bool paletted = state.range(0) != 0;
  constexpr uint16_t kSide = 1024;
  convert::Picture picture;
  picture.width = picture.height = kSide;
  picture.pixels.resize(std::size_t{kSide} * kSide * 4);
  std::mt19937 random(7);
  std::vector<uint32_t> colors(256);
  for (uint32_t& color : colors) color = static_cast<uint32_t>(random());
  for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
    const uint32_t color = colors[random() % colors.size()];
    for (std::size_t c = 0; c < 4; ++c)
      picture.pixels[i + c] = static_cast<uint8_t>(color >> (8 * c));
  }
  const convert::EncodedImg img = convert::encodeImg(picture, formats::Variant::pc, paletted);
  if (img.bytes.empty()) state.SkipWithError("no IMG file");
  const auto side = static_cast<uint32_t>(state.range(1));
  for (auto _ : state) {
    const texture::Thumbnail thumbnail = texture::thumbnailOf(img.bytes, side);
    if (thumbnail.failed()) state.SkipWithError("refused");
    benchmark::DoNotOptimize(thumbnail.pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(img.bytes.size()));
}
BENCHMARK(BM_ThumbnailOf)
    ->Args({0, 256})
    ->Args({1, 256})
    ->Args({1, 128})
    ->Unit(benchmark::kMillisecond);

}  // namespace
