// The gallery's box filter on the sides it meets: a 256 x 256 texture into 160 x 160 (boxes of
// one and two pixels), a large one into boxes of many, and an uneven one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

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

}  // namespace
