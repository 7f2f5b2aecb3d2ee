// Whole conversions of a 1024 x 1024 picture of 256 colours, file reads and writes included,
// beside a plain copy of the same TGA file: the tools should run close to the copy.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/report.h"
#include "formats/tga.h"

namespace {

constexpr int kSide = 1024;

// A fresh folder holding pic.img.tga, and pic.im2.wpc made from it when paletted is set.
std::string preparePicture(bool paletted) {
  std::string dir = "/tmp/texconv-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return {};
  std::vector<uint8_t> file(formats::kTgaHeaderSize);
  const formats::TgaHeader header = formats::makeTgaHeader(kSide, kSide);
  std::copy(header.begin(), header.end(), file.begin());
  for (int i = 0; i < kSide * kSide; ++i) {
    const int k = (i * 37 + i / kSide) % 256;
    file.insert(file.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(k * 3),
                             static_cast<uint8_t>(255 - k), 255});
  }
  std::FILE* out = std::fopen((dir + "/pic.img.tga").c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  if (paletted) {
    std::string ignored;
    shell::Console quiet{&ignored};
    shell::importToConsole({dir + "/pic.img.tga", true, true}, quiet);
  }
  return dir;
}

void BM_CopyTga(benchmark::State& state) {
  const std::string dir = preparePicture(false);
  for (auto _ : state) {
    std::filesystem::copy_file(dir + "/pic.img.tga", dir + "/copy.tga",
                               std::filesystem::copy_options::overwrite_existing);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CopyTga)->Unit(benchmark::kMillisecond);

// Converts `input` (a name in the picture's folder) over and over with the given converter.
void benchConversion(benchmark::State& state, bool paletted, const char* input,
                     bool (*convert)(const shell::Request&, shell::Console&), bool compressed) {
  const std::string dir = preparePicture(paletted);
  std::string out;
  shell::Console console{&out};
  for (auto _ : state) {
    out.clear();
    if (!convert({dir + "/" + input, true, compressed}, console)) state.SkipWithError("failed");
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
  std::filesystem::remove_all(dir);
}

void BM_ImportPaletted(benchmark::State& state) {
  benchConversion(state, false, "pic.img.tga", shell::importToConsole, true);
}
BENCHMARK(BM_ImportPaletted)->Unit(benchmark::kMillisecond);

void BM_ImportUnpaletted(benchmark::State& state) {
  benchConversion(state, false, "pic.img.tga", shell::importToConsole, false);
}
BENCHMARK(BM_ImportUnpaletted)->Unit(benchmark::kMillisecond);

void BM_ExportPaletted(benchmark::State& state) {
  benchConversion(state, true, "pic.im2.wpc", shell::exportToConsole, false);
}
BENCHMARK(BM_ExportPaletted)->Unit(benchmark::kMillisecond);

}  // namespace
