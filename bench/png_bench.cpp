// Our PNG reader against libpng on a 1024 x 1024 RGBA texture, each giving 4-byte colours (blue,
// green, red, alpha) bottom row first, on one thread; and our writer's two ways of deflating the
// same picture, zlib's fastest level (the gallery's) and literals alone (an export's). Two files of
// the one picture: as libpng writes it by default (each row's filter chosen, zlib level 6; what
// paint programs save), and as our writer writes it (Up filter, zlib level 1; what texbatch
// exports). Run it on one core:
//   taskset -c 2 build/clang/bench/png_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "formats/png.h"
#include "formats/pngread.h"
#include "tests/support/libpng_peer.h"

namespace {

constexpr uint32_t kSide = 1024;

// Red, green, blue, alpha, top row first: smooth shading with fine noise, flat patches, and an
// alpha that is mostly opaque with clear and soft parts.
std::vector<uint8_t> texture() {
  std::mt19937 random(33);
  std::vector<uint8_t> rgba(std::size_t{kSide} * kSide * 4);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &rgba[(std::size_t{y} * kSide + x) * 4];
      const bool flat = (x / 96 + y / 64) % 5 == 0;
      const auto noise = static_cast<uint8_t>(flat ? 0 : random() % 12);
      p[0] = static_cast<uint8_t>(x / 4 + noise);
      p[1] = static_cast<uint8_t>(y / 5 + (x * y) / 4096 + noise);
      p[2] = static_cast<uint8_t>(flat ? 90 : (x ^ y) / 8 + noise);
      p[3] = static_cast<uint8_t>((x / 128 + y / 128) % 7 == 0 ? 0 : (y > 900 ? x / 4 : 255));
    }
  }
  return rgba;
}

std::vector<uint8_t> bottomFirstBgra() {
  const std::vector<uint8_t> rgba = texture();
  std::vector<uint8_t> bgra(rgba.size());
  for (uint32_t y = 0; y < kSide; ++y) {
    const uint8_t* from = &rgba[std::size_t{kSide - 1 - y} * kSide * 4];
    uint8_t* to = &bgra[std::size_t{y} * kSide * 4];
    for (uint32_t x = 0; x < kSide * 4; x += 4) {
      to[x] = from[x + 2];
      to[x + 1] = from[x + 1];
      to[x + 2] = from[x];
      to[x + 3] = from[x + 3];
    }
  }
  return bgra;
}

const std::vector<uint8_t>& file(int64_t writer) {
  static const std::vector<uint8_t> byLibpng = [] {
    return testsupport::encodeWithLibpng(kSide, kSide, texture());
  }();
  static const std::vector<uint8_t> byOurs = [] {
    std::vector<uint8_t> png;
    formats::encodePng(kSide, kSide, bottomFirstBgra(), png);
    return png;
  }();
  return writer == 0 ? byLibpng : byOurs;
}

void label(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "libpng's file" : "our writer's file");
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
}

void BM_PngDecodeOurs(benchmark::State& state) {
  const std::vector<uint8_t>& png = file(state.range(0));
  formats::PngPicture picture;
  for (auto _ : state) {
    if (formats::decodePng(png, uint64_t{1} << 30, false, picture) != formats::PngStatus::ok) {
      state.SkipWithError("refused");
    }
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  label(state);
}
BENCHMARK(BM_PngDecodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PngDecodeLibpng(benchmark::State& state) {
  const std::vector<uint8_t>& png = file(state.range(0));
  for (auto _ : state) {
    const testsupport::LibpngPicture picture = testsupport::decodeWithLibpng(png, false);
    if (!picture.ok) state.SkipWithError("refused");
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  label(state);
}
BENCHMARK(BM_PngDecodeLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PngEncodeGallery(benchmark::State& state) {
  const std::vector<uint8_t> pixels = bottomFirstBgra();
  std::vector<uint8_t> png;
  for (auto _ : state) {
    if (!formats::encodePng(kSide, kSide, pixels, png)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(png.data());
  }
  state.SetLabel(std::to_string(png.size()) + " bytes");
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
}
BENCHMARK(BM_PngEncodeGallery)->Unit(benchmark::kMillisecond);

void BM_PngEncodeExport(benchmark::State& state) {
  const std::vector<uint8_t> pixels = bottomFirstBgra();
  std::vector<uint8_t> png;
  for (auto _ : state) {
    if (!formats::encodeRgbaPng(kSide, kSide, pixels, png)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(png.data());
  }
  state.SetLabel(std::to_string(png.size()) + " bytes");
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
}
BENCHMARK(BM_PngEncodeExport)->Unit(benchmark::kMillisecond);

}  // namespace
