// The kernels on square canvases of 256 and 1024 pixels a side, with pictures of 16 and 256
// colours drawn at random pixel by pixel (the hardest case for the palette builder). Items are
// canvas pixels.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "convert/palette.h"
#include "tileorder/tileorder.h"

namespace {

// An image side that pads to the benchmark's canvas side, for crop and placement.
int32_t paddedImageSide(int32_t canvasSide) {
  return canvasSide - canvasSide / 8;
}

tileorder::Canvas plan(int32_t imageSide) {
  tileorder::Canvas canvas;
  tileorder::planCanvas(imageSide, imageSide, canvas);
  return canvas;
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t below = 256) {
  std::mt19937 random(42);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() % below);
  return bytes;
}

// Pixels drawn at random from `colors` distinct colours.
std::vector<uint8_t> randomPixels(size_t count, size_t colors) {
  std::vector<uint8_t> pixels(count * 4);
  std::mt19937 random(7);
  for (size_t p = 0; p < count; ++p) {
    const auto color = static_cast<uint32_t>(random() % colors);
    pixels[p * 4 + 0] = static_cast<uint8_t>(color);
    pixels[p * 4 + 1] = static_cast<uint8_t>(color * 7);
    pixels[p * 4 + 2] = 0x40;
    pixels[p * 4 + 3] = 0xFF;
  }
  return pixels;
}

void report(benchmark::State& state, const tileorder::Canvas& canvas) {
  state.SetItemsProcessed(state.iterations() * canvas.pixelCount);
}

void BM_Unswizzle(benchmark::State& state) {
  const tileorder::Canvas canvas = plan(static_cast<int32_t>(state.range(0)));
  const auto colors = static_cast<uint32_t>(state.range(1));
  const std::vector<uint8_t> stream = randomBytes(static_cast<size_t>(canvas.pixelCount), colors);
  const std::vector<uint8_t> palette = randomBytes(colors * 4);
  std::vector<uint8_t> pixels(static_cast<size_t>(canvas.pixelCount) * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tileorder::unswizzleCanvas(canvas, stream, palette, pixels));
    benchmark::ClobberMemory();
  }
  report(state, canvas);
}

void BM_Swizzle(benchmark::State& state) {
  const tileorder::Canvas canvas = plan(static_cast<int32_t>(state.range(0)));
  const auto colors = static_cast<uint32_t>(state.range(1));
  const std::vector<uint8_t> rowIndices =
      randomBytes(static_cast<size_t>(canvas.pixelCount), colors);
  std::vector<uint8_t> stream(static_cast<size_t>(canvas.pixelCount));
  for (auto _ : state) {
    tileorder::swizzleCanvas(canvas, rowIndices, stream);
    benchmark::DoNotOptimize(stream.data());
    benchmark::ClobberMemory();
  }
  report(state, canvas);
}

void BM_BuildPalette(benchmark::State& state) {
  const tileorder::Canvas canvas = plan(static_cast<int32_t>(state.range(0)));
  const std::vector<uint8_t> pixels =
      randomPixels(static_cast<size_t>(canvas.pixelCount), static_cast<size_t>(state.range(1)));
  std::vector<uint8_t> palette;
  std::vector<uint8_t> rowIndices(static_cast<size_t>(canvas.pixelCount));
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert::buildPalette(pixels, palette, rowIndices));
    benchmark::ClobberMemory();
  }
  report(state, canvas);
}

// An image of 7/8 the canvas side, cropped out of its canvas (the unswizzled canvas is
// refreshed each time, outside the timing).
void BM_Crop(benchmark::State& state) {
  const tileorder::Canvas canvas = plan(paddedImageSide(static_cast<int32_t>(state.range(0))));
  const std::vector<uint8_t> unswizzled =
      randomPixels(static_cast<size_t>(canvas.pixelCount), static_cast<size_t>(state.range(1)));
  std::vector<uint8_t> pixels = unswizzled;
  for (auto _ : state) {
    state.PauseTiming();
    pixels = unswizzled;
    state.ResumeTiming();
    tileorder::cropCanvas(canvas, pixels);
    benchmark::ClobberMemory();
  }
  report(state, canvas);
}

void BM_FillAndPlace(benchmark::State& state) {
  const tileorder::Canvas canvas = plan(paddedImageSide(static_cast<int32_t>(state.range(0))));
  const std::vector<uint8_t> image = randomPixels(
      size_t(canvas.imageWidth) * size_t(canvas.imageHeight), static_cast<size_t>(state.range(1)));
  const std::array<uint8_t, 4> fill = {1, 2, 3, 4};
  std::vector<uint8_t> pixels(static_cast<size_t>(canvas.pixelCount) * 4);
  for (auto _ : state) {
    tileorder::fillAndPlace(canvas, fill, image, pixels);
    benchmark::ClobberMemory();
  }
  report(state, canvas);
}

void sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"side", "colors"})->ArgsProduct({{256, 1024}, {16, 256}});
}

BENCHMARK(BM_Unswizzle)->Apply(sizes);
BENCHMARK(BM_Swizzle)->Apply(sizes);
BENCHMARK(BM_BuildPalette)->Apply(sizes);
BENCHMARK(BM_Crop)->Apply(sizes);
BENCHMARK(BM_FillAndPlace)->Apply(sizes);

}  // namespace
