#include "formats/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>

#include "formats/zlibsums.h"
#include "platform/cpu.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#define TEX_CRC_MULTIPLY 1
#endif

namespace formats {
namespace {

uint32_t zlibCrc(uint32_t crc, const uint8_t* bytes, std::size_t n) {
  return zlibSumOf(crc32, crc, bytes, n);
}

#ifdef TEX_CRC_MULTIPLY
// The CRC is linear: a block of 16 bytes followed by D bits of data has the CRC of the two
// products of its halves with x^n mod P (P the CRC's polynomial, bits reflected as the CRC
// takes them), laid over the 16 bytes D bits on. Four blocks are folded onto the next 64 bytes
// at each step, then onto one another and the rest 16 bytes at a time; the last 16 bytes and
// what is left under 16 go to zlib. The constants are x^n mod P for the distances folded,
// reflected and times x: n = 4 * 128 + 32 and 4 * 128 - 32 for 64 bytes, 128 + 32 and 128 - 32
// for 16.
constexpr long long kFold64Low = 0x154442bd4, kFold64High = 0x1c6e41596;
constexpr long long kFold16Low = 0x1751997d0, kFold16High = 0x0ccaa009e;
constexpr std::size_t kStep = 64;

[[gnu::target("pclmul")]] inline __m128i fold(__m128i block, __m128i constants, __m128i onto) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00),
                                     _mm_clmulepi64_si128(block, constants, 0x11)),
                       onto);
}

[[gnu::target("pclmul")]] uint32_t multiplyCrc(uint32_t crc, const uint8_t* bytes, std::size_t n) {
  if (n < kStep) return zlibCrc(crc, bytes, n);
  const auto load = [](const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  // The CRC so far, as zlib keeps it inverted, laid over the first four bytes.
  __m128i x0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = load(bytes + 16), x2 = load(bytes + 32), x3 = load(bytes + 48);
  const uint8_t* at = bytes + kStep;
  const uint8_t* const end = bytes + n;
  const __m128i by64 = _mm_set_epi64x(kFold64High, kFold64Low);
  for (; end - at >= static_cast<std::ptrdiff_t>(kStep); at += kStep) {
    x0 = fold(x0, by64, load(at));
    x1 = fold(x1, by64, load(at + 16));
    x2 = fold(x2, by64, load(at + 32));
    x3 = fold(x3, by64, load(at + 48));
  }
  const __m128i by16 = _mm_set_epi64x(kFold16High, kFold16Low);
  __m128i x = fold(fold(fold(x0, by16, x1), by16, x2), by16, x3);
  for (; end - at >= 16; at += 16) x = fold(x, by16, load(at));
  // The 16 bytes folded are data whose CRC starts from nothing: zlib's from ~0, which it inverts.
  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  return zlibCrc(zlibCrc(~uint32_t{0}, last, sizeof last), at, static_cast<std::size_t>(end - at));
}
#endif

}  // namespace

bool runs(CrcKernel kernel) {
  switch (kernel) {
    case CrcKernel::zlib:
      return true;
    case CrcKernel::multiply:
#ifdef TEX_CRC_MULTIPLY
      return platform::runsCarrylessMultiply();
#else
      return false;
#endif
  }
  return false;
}

CrcKernel fastestCrcKernel() {
  static const CrcKernel fastest =
      runs(CrcKernel::multiply) ? CrcKernel::multiply : CrcKernel::zlib;
  return fastest;
}

uint32_t crc32Of(std::span<const uint8_t> bytes, uint32_t crc, CrcKernel kernel) {
#ifdef TEX_CRC_MULTIPLY
  if (kernel == CrcKernel::multiply) return multiplyCrc(crc, bytes.data(), bytes.size());
#endif
  return zlibCrc(crc, bytes.data(), bytes.size());
}

}  // namespace formats
