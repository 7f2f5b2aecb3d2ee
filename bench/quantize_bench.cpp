// The colour reducer alone, on drawn pictures: a 16,384-colour gradient with graded alpha, and
// noise over soft strokes, with and without error diffusion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "quantize/quantize.h"

namespace {

// side x side BGRA: every pixel its own colour up to 128 x 128, alpha falling off to the edge.
std::vector<uint8_t> gradient(uint32_t side) {
  std::vector<uint8_t> pixels(size_t{side} * side * 4);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* p = &pixels[(size_t{y} * side + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / (side - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (side - 1));
      p[2] = static_cast<uint8_t>((x + y) * 127 / (side - 1));
      p[3] = static_cast<uint8_t>(255 - (x * y * 255) / ((side - 1) * (side - 1)));
    }
  }
  return pixels;
}

// A smooth picture with noise, as photographs and painted textures are.
std::vector<uint8_t> noisy(uint32_t side) {
  std::vector<uint8_t> pixels = gradient(side);
  std::mt19937 random(7);
  for (uint8_t& byte : pixels)
    byte =
        static_cast<uint8_t>(std::min<uint32_t>(255, byte + static_cast<uint32_t>(random() % 24)));
  return pixels;
}

void reduce(benchmark::State& state, std::vector<uint8_t> (*draw)(uint32_t), bool dither) {
  const auto side = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> pixels = draw(side);
  for (auto _ : state) {
    auto reduction = quantize::reduceColors(pixels, side, side, {dither});
    benchmark::DoNotOptimize(reduction.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

BENCHMARK_CAPTURE(reduce, gradient, gradient, false)
    ->Arg(128)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduce, noisy, noisy, false)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduce, noisy_dither, noisy, true)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond);

}  // namespace
