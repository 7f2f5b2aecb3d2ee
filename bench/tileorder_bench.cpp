#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "convert/palette.h"
#include "tileorder/tileorder.h"

namespace {

constexpr int32_t kSide = 1024;
constexpr size_t kPixels = size_t{kSide} * kSide;

tileorder::Canvas squareCanvas() {
  tileorder::Canvas canvas;
  tileorder::planCanvas(kSide, kSide, canvas);
  return canvas;
}

std::vector<uint8_t> randomBytes(size_t count) {
  std::mt19937 random(42);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

void reportPixels(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPixels));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels));  // index bytes
}

void BM_UnswizzleCanvas(benchmark::State& state) {
  const tileorder::Canvas canvas = squareCanvas();
  const std::vector<uint8_t> stream = randomBytes(kPixels);
  const std::vector<uint8_t> palette = randomBytes(256 * 4);
  std::vector<uint8_t> pixels(kPixels * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tileorder::unswizzleCanvas(canvas, stream, palette, pixels));
    benchmark::ClobberMemory();
  }
  reportPixels(state);
}
BENCHMARK(BM_UnswizzleCanvas);

void BM_SwizzleCanvas(benchmark::State& state) {
  const tileorder::Canvas canvas = squareCanvas();
  const std::vector<uint8_t> rowIndices = randomBytes(kPixels);
  std::vector<uint8_t> stream(kPixels);
  for (auto _ : state) {
    tileorder::swizzleCanvas(canvas, rowIndices, stream);
    benchmark::DoNotOptimize(stream.data());
    benchmark::ClobberMemory();
  }
  reportPixels(state);
}
BENCHMARK(BM_SwizzleCanvas);

// state.range(0) colours, each pixel drawn at random from them.
void BM_BuildPalette(benchmark::State& state) {
  const size_t colorCount = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> colors = randomBytes(colorCount * 4);
  std::mt19937 random(7);
  std::vector<uint8_t> pixels(kPixels * 4);
  for (size_t p = 0; p < kPixels; ++p) {
    const size_t color = colorCount == 1 ? 0 : random() % colorCount;
    for (size_t b = 0; b < 4; ++b) pixels[p * 4 + b] = colors[color * 4 + b];
  }
  std::vector<uint8_t> palette;
  std::vector<uint8_t> rowIndices(kPixels);
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert::buildPalette(pixels, palette, rowIndices));
    benchmark::ClobberMemory();
  }
  reportPixels(state);
}
BENCHMARK(BM_BuildPalette)->Arg(1)->Arg(256);

}  // namespace
