#include "tools/texbatch/progress.h"

#include <cstdio>
#include <string>

namespace texbatch {
namespace {

constexpr auto kDelay = std::chrono::seconds(1);
constexpr std::size_t kBarWidth = 40;
// Wide enough to cover the longest bar line; "\r" and spaces clear it on any console.
constexpr std::size_t kLineWidth = kBarWidth + 32;

}  // namespace

void Progress::update(std::size_t done) {
  if (!enabled || done >= total) return;
  if (!shown && std::chrono::steady_clock::now() - start < kDelay) return;
  const std::size_t filled = total == 0 ? 0 : done * kBarWidth / total;
  std::string line = "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') +
                     "] " + std::to_string(done) + "/" + std::to_string(total);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  shown = true;
}

void Progress::clear() {
  if (!shown) return;
  std::fputs(("\r" + std::string(kLineWidth, ' ') + "\r").c_str(), stderr);
  std::fflush(stderr);
  shown = false;
}

}  // namespace texbatch
