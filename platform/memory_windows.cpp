// Memory on Windows: the C runtime's heap, which takes large pages only with a privilege that
// users do not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/memory.h"

namespace platform {

std::uint8_t* allocateBytes(std::size_t size) {
  return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

void releaseBytes(std::uint8_t* bytes) {
  std::free(bytes);
}

}  // namespace platform
