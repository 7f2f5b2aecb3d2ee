// Memory for the large byte buffers a conversion reads, makes and writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Memory for large byte buffers, released with releaseBytes; nullptr when it cannot be had.
// Large buffers are laid on huge pages where the system offers them: a conversion touches every
// byte once, and first-touch page faults would otherwise cost more than the conversion.
std::uint8_t* allocateBytes(std::size_t size);
void releaseBytes(std::uint8_t* bytes);

struct ReleaseBytes {
  void operator()(std::uint8_t* bytes) const { releaseBytes(bytes); }
};

}  // namespace platform
