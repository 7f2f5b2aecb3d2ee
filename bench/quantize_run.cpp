// The comparison script's driver: reduces one picture given as raw RGBA bytes (ImageMagick's
// RGBA: form) and writes the reduced picture in the same form.
//   quantize_run IN.rgba WIDTH HEIGHT OUT.rgba [dither] [RUNS]
// Prints: colours before, colours after, RMSE, and the median time of RUNS reductions in
// seconds.
//   quantize_run --rmse A.rgba B.rgba
// Prints the RMSE between two pictures of the same size as the reducer counts it (colour under
// pixels transparent in both unseen), then weighted by alpha, then the weighted error of the two
// after a Gaussian blur of sigma 1.5 (the tone seen from a step back, dither noise averaged
// away), then what alpha A holds: opaque, masked (0 and 255 only) or graded.
//   quantize_run --rmse A.rgba B.rgba WIDTH
// The blurred error needs the width; without it, it is printed as 0.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quantize/quantize.h"

namespace {

// RGBA and BGRA differ by the swap of the first and third byte, both ways.
void swapRedBlue(std::vector<uint8_t>& pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

std::vector<uint8_t> readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each pixel's colour times its alpha, and alpha, on the 0-255 scale, blurred by a Gaussian of
// sigma 1.5 (radius 5), row and column apart, the edge pixels repeated.
std::vector<double> blurred(const std::vector<uint8_t>& pixels, size_t width) {
  constexpr int kRadius = 5;
  constexpr double kSigma = 1.5;
  std::array<double, 2 * kRadius + 1> taps{};
  double sum = 0;
  for (int k = -kRadius; k <= kRadius; ++k) {
    sum += taps[static_cast<size_t>(k + kRadius)] = std::exp(-k * k / (2 * kSigma * kSigma));
  }
  for (double& tap : taps) tap /= sum;
  const size_t count = pixels.size() / 4, height = count / width;
  std::vector<double> plane(count * 4), across(count * 4), out(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const double alpha = pixels[i * 4 + 3];
    for (size_t c = 0; c < 3; ++c) plane[i * 4 + c] = pixels[i * 4 + c] * alpha / 255;
    plane[i * 4 + 3] = alpha;
  }
  const auto clampTo = [](ptrdiff_t v, size_t size) {
    return static_cast<size_t>(std::clamp<ptrdiff_t>(v, 0, static_cast<ptrdiff_t>(size) - 1));
  };
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      for (size_t c = 0; c < 4; ++c) {
        double v = 0;
        for (int k = -kRadius; k <= kRadius; ++k) {
          v += taps[static_cast<size_t>(k + kRadius)] *
               plane[(y * width + clampTo(static_cast<ptrdiff_t>(x) + k, width)) * 4 + c];
        }
        across[(y * width + x) * 4 + c] = v;
      }
    }
  }
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      for (size_t c = 0; c < 4; ++c) {
        double v = 0;
        for (int k = -kRadius; k <= kRadius; ++k) {
          v += taps[static_cast<size_t>(k + kRadius)] *
               across[(clampTo(static_cast<ptrdiff_t>(y) + k, height) * width + x) * 4 + c];
        }
        out[(y * width + x) * 4 + c] = v;
      }
    }
  }
  return out;
}

double blurredError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t width) {
  if (width == 0 || a.size() % (width * 4) != 0) return 0;
  const std::vector<double> blurA = blurred(a, width), blurB = blurred(b, width);
  double sum = 0;
  for (size_t i = 0; i < blurA.size(); ++i) sum += (blurA[i] - blurB[i]) * (blurA[i] - blurB[i]);
  return std::sqrt(sum / static_cast<double>(blurA.size()));
}

int printDifference(const char* pathA, const char* pathB, size_t width) {
  const std::vector<uint8_t> a = readAll(pathA), b = readAll(pathB);
  if (a.size() != b.size() || a.empty()) {
    std::fprintf(stderr, "%s and %s differ in size\n", pathA, pathB);
    return 1;
  }
  bool graded = false, masked = false;
  for (size_t i = 3; i < a.size(); i += 4) {
    graded = graded || (a[i] != 0 && a[i] != 255);
    masked = masked || a[i] == 0;
  }
  std::printf("%.3f %.3f %.3f %s\n", quantize::rootMeanSquareError(a, b),
              quantize::alphaWeightedError(a, b), blurredError(a, b, width),
              graded   ? "graded"
              : masked ? "masked"
                       : "opaque");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--rmse") {
    return printDifference(argv[2], argv[3], argc == 5 ? std::stoul(argv[4]) : 0);
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s IN.rgba WIDTH HEIGHT OUT.rgba [dither] [RUNS]\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> pixels = readAll(argv[1]);
  const auto width = static_cast<uint32_t>(std::stoul(argv[2]));
  const auto height = static_cast<uint32_t>(std::stoul(argv[3]));
  const quantize::Options options{argc > 5 && std::string(argv[5]) == "dither"};
  const int runs = argc > 6 ? std::stoi(argv[6]) : 5;
  swapRedBlue(pixels);

  quantize::Reduction reduction;
  std::vector<double> times;
  for (int run = 0; run < std::max(runs, 1); ++run) {
    const auto start = std::chrono::steady_clock::now();
    reduction = quantize::reduceColors(pixels, width, height, options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  if (reduction.effect == quantize::Effect::badSize) {
    std::fprintf(stderr, "%s: not %u x %u RGBA pixels\n", argv[1], width, height);
    return 1;
  }
  swapRedBlue(reduction.pixels);
  std::ofstream(argv[4], std::ios::binary)
      .write(reinterpret_cast<const char*>(reduction.pixels.data()),
             static_cast<std::streamsize>(reduction.pixels.size()));
  std::printf("%llu %llu %.3f %.6f\n", static_cast<unsigned long long>(reduction.colorsBefore),
              static_cast<unsigned long long>(reduction.colorsAfter), reduction.rmse,
              times[times.size() / 2]);
  return 0;
}
