#include "tools/texbatch/progress.h"

#include <string>

#include "platform/console.h"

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
  platform::writeText(platform::Stream::error, line);
  shown = true;
}

void Progress::clear() {
  if (!shown) return;
  platform::writeText(platform::Stream::error, "\r" + std::string(kLineWidth, ' ') + "\r");
  shown = false;
}

}  // namespace texbatch
