// The comparison script's driver: reduces one picture given as raw RGBA bytes (ImageMagick's
// RGBA: form) and writes the reduced picture in the same form.
//   quantize_run IN.rgba WIDTH HEIGHT OUT.rgba [dither] [RUNS]
// Prints: colours before, colours after, RMSE, and the median time of RUNS reductions in
// seconds.
//   quantize_run --rmse A.rgba B.rgba
// Prints the RMSE between two pictures of the same size as the reducer counts it (colour under
// pixels transparent in both unseen), then weighted by alpha, then what alpha A holds: opaque,
// masked (0 and 255 only) or graded.
#include <algorithm>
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

int printDifference(const char* pathA, const char* pathB) {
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
  std::printf("%.3f %.3f %s\n", quantize::rootMeanSquareError(a, b),
              quantize::alphaWeightedError(a, b),
              graded   ? "graded"
              : masked ? "masked"
                       : "opaque");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--rmse") return printDifference(argv[2], argv[3]);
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
  if (reduction.outcome == quantize::Outcome::badSize) {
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
