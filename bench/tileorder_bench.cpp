// texout's and texin's paletted pixel paths on square canvases of 256 and 1024 pixels a side,
// with pictures of 256 colours drawn at random pixel by pixel. The colours themselves are either a
// regular ladder, which spreads evenly over the palette builder's hash slots, or drawn at random,
// so that some share a slot as real pictures' colours do (the builder's hardest case); the
// import also on a painted picture, of runs and repeated rows. Items are canvas pixels. The
// palette builder and the unswizzle run on each instruction set the processor has (isa: 0 plain
// code, 1 SSE4.1, 2 AVX2); a set it lacks is skipped.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "convert/internal/palette.h"
#include "tileorder/tileorder.h"

namespace {

// An image side that pads to the benchmark's canvas side.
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

enum class Colors { ladder, random };

// `count` distinct colours of 4 bytes: a ladder (k, 7k, 0x40, 0xFF), or drawn at random.
std::vector<uint32_t> makeColors(size_t count, Colors kind) {
  std::vector<uint32_t> colors;
  std::mt19937 random(11);
  while (colors.size() < count) {
    const auto k = static_cast<uint32_t>(colors.size());
    const uint32_t color =
        kind == Colors::ladder ? (k & 0xFF) | ((k * 7 & 0xFF) << 8) | 0xFF400000u : random();
    if (std::find(colors.begin(), colors.end(), color) == colors.end()) colors.push_back(color);
  }
  return colors;
}

// Pixels drawn at random from `colors` distinct colours.
std::vector<uint8_t> randomPixels(size_t count, size_t colors, Colors kind = Colors::ladder) {
  const std::vector<uint32_t> palette = makeColors(colors, kind);
  std::vector<uint8_t> pixels(count * 4);
  std::mt19937 random(7);
  for (size_t p = 0; p < count; ++p) {
    std::memcpy(&pixels[p * 4], &palette[random() % colors], 4);
  }
  return pixels;
}

// A painted picture's pixels: runs along the rows, and rows that mostly repeat the one above, in
// `colors` distinct random colours.
std::vector<uint8_t> paintedPixels(size_t width, size_t height, size_t colors) {
  const std::vector<uint32_t> palette = makeColors(colors, Colors::random);
  std::vector<uint32_t> image(width * height);
  std::mt19937 random(5);
  for (size_t p = 0; p < image.size(); ++p) {
    if (p >= width && random() % 3 != 0) {
      image[p] = image[p - width];
    } else {
      image[p] = p % width != 0 && random() % 8 != 0 ? image[p - 1] : palette[random() % colors];
    }
  }
  std::vector<uint8_t> pixels(image.size() * 4);
  std::memcpy(pixels.data(), image.data(), pixels.size());
  return pixels;
}

// The instruction set named by the benchmark's argument; false, and the benchmark skipped, when
// the processor lacks it.
bool chooseIsa(benchmark::State& state, int64_t argument, platform::Isa& isa) {
  isa = platform::kIsas[argument];
  if (platform::runs(isa)) return true;
  state.SkipWithError("the processor lacks this instruction set");
  return false;
}

void report(benchmark::State& state, const tileorder::Canvas& canvas) {
  state.SetItemsProcessed(state.iterations() * canvas.pixelCount);
}

// texin's whole index path: an image of the canvas side, or of 7/8 of it so that it is padded,
// to its palette and index stream in one pass.
void BM_ImportIndices(benchmark::State& state) {
  platform::Isa isa;
  if (!chooseIsa(state, state.range(4), isa)) return;
  const auto side = static_cast<int32_t>(state.range(0));
  const tileorder::Canvas canvas = plan(state.range(3) != 0 ? paddedImageSide(side) : side);
  const std::vector<uint8_t> image = randomPixels(
      size_t(canvas.imageWidth) * size_t(canvas.imageHeight), static_cast<size_t>(state.range(1)),
      state.range(2) != 0 ? Colors::random : Colors::ladder);
  std::vector<uint8_t> palette;
  std::vector<uint8_t> stream(static_cast<size_t>(canvas.pixelCount));
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert::buildIndexStream(canvas, image, palette, stream, isa));
    benchmark::ClobberMemory();
  }
  report(state, canvas);
}

// The same on a painted picture (see paintedPixels) of the canvas side.
void BM_ImportPainted(benchmark::State& state) {
  platform::Isa isa;
  if (!chooseIsa(state, state.range(2), isa)) return;
  const tileorder::Canvas canvas = plan(static_cast<int32_t>(state.range(0)));
  const std::vector<uint8_t> image = paintedPixels(
      size_t(canvas.imageWidth), size_t(canvas.imageHeight), static_cast<size_t>(state.range(1)));
  std::vector<uint8_t> palette;
  std::vector<uint8_t> stream(static_cast<size_t>(canvas.pixelCount));
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert::buildIndexStream(canvas, image, palette, stream, isa));
    benchmark::ClobberMemory();
  }
  report(state, canvas);
}

// texout's whole pixel path: the index stream to the image's rows (7/8 of the canvas side when
// padded), a band of rows at a time into one reused buffer, as the converter writes them.
void BM_ExportRows(benchmark::State& state) {
  platform::Isa isa;
  if (!chooseIsa(state, state.range(3), isa)) return;
  const auto side = static_cast<int32_t>(state.range(0));
  const tileorder::Canvas canvas = plan(state.range(2) != 0 ? paddedImageSide(side) : side);
  const auto colors = static_cast<uint32_t>(state.range(1));
  const std::vector<uint8_t> stream = randomBytes(static_cast<size_t>(canvas.pixelCount), colors);
  const tileorder::IndexColors table = tileorder::indexColors(randomBytes(colors * 4));
  constexpr int32_t kBandRows = 64;
  std::vector<uint8_t> band(size_t{kBandRows} * size_t(canvas.imageWidth) * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tileorder::indexPastPalette(stream, table));
    for (int32_t row = 0; row < canvas.imageHeight; row += kBandRows) {
      const int32_t rows = std::min(kBandRows, canvas.imageHeight - row);
      tileorder::unswizzleRows(canvas, stream, table, canvas.paddingRows + row, rows,
                               canvas.imageWidth, band, isa);
      benchmark::ClobberMemory();
    }
  }
  report(state, canvas);
}

// texout's check, before the rows are made, for indices that name no palette entry: a palette of
// 255 entries, which the table's 256 leave one past, with none of its stream's indices past it.
void BM_IndexPastPalette(benchmark::State& state) {
  const tileorder::Canvas canvas = plan(static_cast<int32_t>(state.range(0)));
  const std::vector<uint8_t> stream = randomBytes(static_cast<size_t>(canvas.pixelCount), 255);
  const tileorder::IndexColors table = tileorder::indexColors(randomBytes(255 * 4));
  for (auto _ : state) benchmark::DoNotOptimize(tileorder::indexPastPalette(stream, table));
  report(state, canvas);
}

BENCHMARK(BM_ImportIndices)
    ->ArgNames({"side", "colors", "random", "padded", "isa"})
    ->ArgsProduct({{256, 1024}, {256}, {0, 1}, {0, 1}, {0, 1, 2}});
BENCHMARK(BM_ImportPainted)
    ->ArgNames({"side", "colors", "isa"})
    ->ArgsProduct({{1024}, {256}, {0, 1, 2}});
BENCHMARK(BM_ExportRows)
    ->ArgNames({"side", "colors", "padded", "isa"})
    ->ArgsProduct({{256, 1024}, {256}, {0, 1}, {0, 1, 2}});
BENCHMARK(BM_IndexPastPalette)->ArgName("side")->Arg(256)->Arg(1024);

}  // namespace
