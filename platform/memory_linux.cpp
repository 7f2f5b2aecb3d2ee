// Memory on Linux: large buffers aligned to, and advised onto, transparent huge pages.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/memory.h"

namespace platform {
namespace {

// Buffers from this size on are laid on huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

std::uint8_t* allocateBytes(std::size_t size) {
  if (size < kHugePage) return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (size > SIZE_MAX - kHugePage) return nullptr;
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* bytes = std::aligned_alloc(kHugePage, rounded);
  if (bytes != nullptr) ::madvise(bytes, rounded, MADV_HUGEPAGE);
  return static_cast<std::uint8_t*>(bytes);
}

void releaseBytes(std::uint8_t* bytes) {
  std::free(bytes);
}

}  // namespace platform
