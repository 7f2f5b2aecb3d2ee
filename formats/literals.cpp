#include "formats/literals.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "formats/zlibsums.h"

namespace formats {
namespace {

constexpr std::size_t kSymbols = 257;  // the bytes, and the end of a block
constexpr std::size_t kEndOfBlock = 256;
constexpr uint8_t kZlibMethod = 0x78;  // deflate, a window of 32 KiB
constexpr uint8_t kZlibFlags = 0x01;   // the fastest level; makes the header a multiple of 31
constexpr uint32_t kDynamicBlock = 2;
constexpr uint32_t kLastBlock = 1;
// The code lengths are sent with a code of their own: lengths 0 to 15 take 4 bits each.
constexpr unsigned kLengthCodeBits = 4;
constexpr std::array<uint8_t, 19> kLengthCodeOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
// Every block has two distance codes of one bit, a complete code that no symbol uses.
constexpr unsigned kDistanceCodes = 2;
// The bits before the first code: the zlib header, the block's type, its three counts, the
// code lengths' code and the code lengths.
constexpr uint64_t kHeaderBits =
    16 + 3 + 5 + 5 + 4 + 3 * kLengthCodeOrder.size() + 4 * (kSymbols + kDistanceCodes);
constexpr std::size_t kAdlerBytes = 4;
// Two codes in 24 bits, their length above.
constexpr unsigned kPairLengthShift = 24;
constexpr uint32_t kPairCodeMask = (uint32_t{1} << kPairLengthShift) - 1;
static_assert(2 * kMaxLiteralBits <= kPairLengthShift);

// Adler-32: sums modulo 65521, folded back at least every kAdlerRun bytes, where the second sum
// could next pass 32 bits.
constexpr uint32_t kAdlerBase = 65521;
constexpr std::size_t kAdlerRun = 5552;

// zlib's: the reference the kernels match.
uint32_t zlibAdler(uint32_t adler, const uint8_t* bytes, std::size_t n) {
  return zlibSumOf(adler32, adler, bytes, n);
}

#ifdef __SSE2__
// Sixteen bytes at a time: their sum, and their sum weighted 16 down to 1, as the second sum
// takes them, in vector lanes; the sums before each block counted apart and added 16 times.
uint32_t adlerSse2(uint32_t adler, const uint8_t* bytes, std::size_t n) {
  uint64_t a = adler & 0xFFFF;
  uint64_t b = adler >> 16;
  const __m128i zero = _mm_setzero_si128();
  const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  const auto lanes = [](__m128i v) {
    alignas(16) uint32_t part[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), v);
    return uint64_t{part[0]} + part[1] + part[2] + part[3];
  };
  while (n >= 16) {
    const std::size_t blocks = std::min(n / 16, kAdlerRun / 16);
    __m128i sums = zero, before = zero, weighted = zero;
    for (std::size_t k = 0; k < blocks; ++k, bytes += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
      before = _mm_add_epi32(before, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), firstWeights));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), lastWeights));
    }
    b += a * 16 * blocks + 16 * lanes(before) + lanes(weighted);
    a += lanes(sums);
    a %= kAdlerBase;
    b %= kAdlerBase;
    n -= blocks * 16;
  }
  for (std::size_t i = 0; i < n; ++i) {
    a += bytes[i];
    b += a;
  }
  return static_cast<uint32_t>((b % kAdlerBase) << 16 | (a % kAdlerBase));
}

[[gnu::target("avx2")]] uint64_t laneSum(__m256i v) {
  const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  alignas(16) uint32_t part[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(part), half);
  return uint64_t{part[0]} + part[1] + part[2] + part[3];
}

// The same, 32 bytes at a time, the weighted sum made by one multiply-add of the bytes and their
// weights and one of the pairs; the rest under 32 bytes by the one above.
[[gnu::target("avx2")]] uint32_t adlerAvx2(uint32_t adler, const uint8_t* bytes, std::size_t n) {
  uint64_t a = adler & 0xFFFF;
  uint64_t b = adler >> 16;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weights =
      _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                       13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  while (n >= 32) {
    const std::size_t blocks = std::min(n / 32, kAdlerRun / 32);
    __m256i sums = zero, before = zero, weighted = zero;
    for (std::size_t k = 0; k < blocks; ++k, bytes += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
      before = _mm256_add_epi32(before, sums);
      sums = _mm256_add_epi32(sums, _mm256_sad_epu8(v, zero));
      weighted =
          _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    b += a * 32 * blocks + 32 * laneSum(before) + laneSum(weighted);
    a += laneSum(sums);
    a %= kAdlerBase;
    b %= kAdlerBase;
    n -= blocks * 32;
  }
  // The upper halves of the vector registers cleared before SSE2 code runs again: left dirty,
  // they slow every SSE2 instruction after them (the filter's among them).
  _mm256_zeroupper();
  return adlerSse2(static_cast<uint32_t>(b << 16 | a), bytes, n);
}
#endif

uint32_t reversed(uint32_t code, unsigned bits) {
  uint32_t out = 0;
  for (unsigned i = 0; i < bits; ++i) out = out << 1 | (code >> i & 1);
  return out;
}

// Bits into bytes from the lowest bit up, as deflate packs them, with one unaligned store of
// eight bytes a put (the bound leaves room for the last). A loop works on a copy of the run in
// locals: stores through `at` may alias the coder, so that a loop on the coder itself would
// write its fields back and load them again at every put.
void put(LiteralRun& run, uint64_t value, unsigned bits) {
  run.pending |= value << run.count;
  run.count += bits;
  std::memcpy(run.at, &run.pending, sizeof run.pending);
  run.at += run.count / 8;
  run.pending >>= run.count & ~7u;
  run.count &= 7;
}

// Adler-32 of two pieces of data from theirs, the second's length given.
uint32_t joinedAdler(uint32_t first, uint32_t second, uint64_t secondBytes) {
  const uint64_t n = secondBytes % kAdlerBase;
  const uint64_t a1 = first & 0xFFFF, b1 = first >> 16;
  const uint64_t a2 = second & 0xFFFF, b2 = second >> 16;
  const uint64_t a = (a1 + a2 + kAdlerBase - 1) % kAdlerBase;
  const uint64_t b = (b1 + b2 + n * a1 + kAdlerBase - n) % kAdlerBase;
  return static_cast<uint32_t>(b << 16 | a);
}

}  // namespace

struct LiteralCoder::Tables {
  std::array<uint8_t, kSymbols> length{};
  std::array<uint32_t, kSymbols> bits{};  // reversed, for the stream
  // The codes of two bytes at once: the first's bits, then the second's above them, their
  // length in the top byte. Two lookups a store of four bytes halve the work of one a byte.
  std::array<uint32_t, 256 * 256> pairs{};
};

LiteralCoder::LiteralCoder() = default;
LiteralCoder::~LiteralCoder() = default;

namespace {

// Canonical codes of the lengths, as deflate assigns them.
void assignCodes(LiteralCoder::Tables& code) {
  std::array<uint32_t, kMaxLiteralBits + 2> count{}, next{};
  for (const uint8_t length : code.length) ++count[length];
  count[0] = 0;
  uint32_t value = 0;
  for (unsigned bits = 1; bits <= kMaxLiteralBits + 1; ++bits) {
    value = (value + count[bits - 1]) << 1;
    next[bits] = value;
  }
  for (std::size_t s = 0; s < kSymbols; ++s) {
    const uint8_t length = code.length[s];
    if (length != 0) code.bits[s] = reversed(next[length]++, length);
  }
  // In the table's order, the first byte the inner loop: its stores go one after another.
  for (uint32_t second = 0; second < 256; ++second) {
    for (uint32_t first = 0; first < 256; ++first) {
      code.pairs[first | second << 8] =
          (code.bits[first] | code.bits[second] << code.length[first]) |
          uint32_t(code.length[first] + code.length[second]) << kPairLengthShift;
    }
  }
}

}  // namespace

uint32_t adler32Of(std::span<const uint8_t> bytes, uint32_t adler, platform::Isa isa) {
#ifdef __SSE2__
  if (isa == platform::Isa::avx2) return adlerAvx2(adler, bytes.data(), bytes.size());
  if (isa == platform::Isa::sse41) return adlerSse2(adler, bytes.data(), bytes.size());
#endif
  (void)isa;
  return zlibAdler(adler, bytes.data(), bytes.size());
}

std::size_t literalZlibBound(uint64_t bytes) {
  return static_cast<std::size_t>((kHeaderBits + (bytes + 1) * kMaxLiteralBits + 7) / 8 +
                                  kAdlerBytes + kLiteralSlack);
}

void LiteralCounts::add(std::span<const uint8_t> piece) {
  // Sixteen bytes a step, a table of counts for each of the sixteen: an increment of a count
  // waits on the store of its last, so a run of one byte, or a channel that is much the same
  // every four bytes (the green and alpha of filtered RGBA rows), would otherwise wait at each
  // step. 16-bit counts, so that the tables (8 KiB) stay in the nearest cache, added up at most
  // every 65535 steps, before any can pass 16 bits.
  constexpr std::size_t kTables = 16;
  constexpr std::size_t kPart = kTables * 0xFFFF;
  for (std::size_t from = 0; from < piece.size(); from += kPart) {
    const std::span<const uint8_t> part = piece.subspan(from, std::min(kPart, piece.size() - from));
    std::array<std::array<uint16_t, 256>, kTables> local{};
    const uint8_t* byte = part.data();
    std::size_t i = 0;
    for (const std::size_t whole = part.size() / kTables * kTables; i < whole; i += kTables) {
      uint64_t low, high;
      std::memcpy(&low, byte + i, sizeof low);
      std::memcpy(&high, byte + i + 8, sizeof high);
      for (unsigned k = 0; k < 8; ++k) ++local[k][low >> 8 * k & 0xFF];
      for (unsigned k = 0; k < 8; ++k) ++local[8 + k][high >> 8 * k & 0xFF];
    }
    for (; i < part.size(); ++i) ++count[byte[i]];
    for (std::size_t b = 0; b < 256; ++b) {
      uint64_t sum = 0;
      for (const auto& table : local) sum += table[b];
      count[b] += sum;
    }
  }
}

void LiteralCounts::add(const LiteralCounts& other) {
  for (std::size_t b = 0; b < 256; ++b) count[b] += other.count[b];
}

std::size_t planLiterals(LiteralCoder& coder, const LiteralCounts& counts) {
  coder.tables = std::make_unique<LiteralCoder::Tables>();
  LiteralCoder::Tables& code = *coder.tables;
  std::array<uint64_t, kSymbols> total{};
  std::copy(counts.count.begin(), counts.count.end(), total.begin());
  total[kEndOfBlock] = 1;
  limitedCodeLengths(total, code.length);
  assignCodes(code);
  uint64_t bits = kHeaderBits;
  for (std::size_t s = 0; s < kSymbols; ++s) bits += total[s] * code.length[s];
  coder.planned = static_cast<std::size_t>((bits + 7) / 8 + kAdlerBytes);
  return coder.planned;
}

void startLiterals(LiteralCoder& coder, uint8_t* out) {
  const LiteralCoder::Tables& code = *coder.tables;
  coder.start = out;
  coder.run = {.at = out};
  coder.secondStart = nullptr;
  LiteralRun& run = coder.run;
  put(run, kZlibMethod, 8);
  put(run, kZlibFlags, 8);
  put(run, kLastBlock, 1);
  put(run, kDynamicBlock, 2);
  put(run, kSymbols - 257, 5);               // HLIT
  put(run, kDistanceCodes - 1, 5);           // HDIST
  put(run, kLengthCodeOrder.size() - 4, 4);  // HCLEN
  for (const uint8_t symbol : kLengthCodeOrder) put(run, symbol < 16 ? kLengthCodeBits : 0, 3);
  for (const uint8_t length : code.length) put(run, reversed(length, kLengthCodeBits), 4);
  for (unsigned d = 0; d < kDistanceCodes; ++d) put(run, reversed(1, kLengthCodeBits), 4);
}

namespace {

// Four bytes' codes, two lookups of pairs, as one put.
struct FourCodes {
  uint64_t bits;
  unsigned length;
};
FourCodes fourCodes(const LiteralCoder::Tables& code, const uint8_t* byte) {
  const uint32_t low = code.pairs[std::size_t{byte[0]} | std::size_t{byte[1]} << 8];
  const uint32_t high = code.pairs[std::size_t{byte[2]} | std::size_t{byte[3]} << 8];
  const unsigned lowBits = low >> kPairLengthShift;
  return {(low & kPairCodeMask) | uint64_t{high & kPairCodeMask} << lowBits,
          lowBits + (high >> kPairLengthShift)};
}

void codeRun(const LiteralCoder::Tables& code, platform::Isa isa, LiteralRun& into,
             std::span<const uint8_t> piece) {
  const uint8_t* byte = piece.data();
  const std::size_t n = piece.size();
  LiteralRun run = into;
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const FourCodes four = fourCodes(code, byte + k);
    put(run, four.bits, four.length);
  }
  for (; k < n; ++k) put(run, code.bits[byte[k]], code.length[byte[k]]);
  run.adler = adler32Of(piece, run.adler, isa);
  run.bytes += n;
  into = run;
}

// Where a split stream's second run writes until the runs are joined: past the first run's
// last stores, which reach seven bytes beyond its end.
constexpr std::size_t kSecondRunGap = 16;

}  // namespace

void codeLiterals(LiteralCoder& coder, std::span<const uint8_t> piece) {
  codeRun(*coder.tables, coder.isa, coder.run, piece);
}

void splitLiterals(LiteralCoder& coder, const LiteralCounts& first) {
  const LiteralCoder::Tables& code = *coder.tables;
  uint64_t bits = static_cast<uint64_t>(coder.run.at - coder.start) * 8 + coder.run.count;
  for (std::size_t b = 0; b < 256; ++b) bits += first.count[b] * code.length[b];
  coder.secondBit = bits;
  coder.secondStart = coder.start + bits / 8 + kSecondRunGap;
  coder.second = {.at = coder.secondStart, .count = static_cast<unsigned>(bits & 7)};
  // Zeros under its first bits, which the first run's last byte fills when the runs are joined.
  put(coder.second, 0, 0);
}

namespace {

// Two chains of puts, each on its own bits, side by side in one loop, over `bytes` of the first
// piece and as many of the second; the second's bytes found by their distance from the first's,
// which leaves a register for the bits.
[[gnu::always_inline]] inline void codeSideBySide(const LiteralCoder::Tables& code, LiteralRun& one,
                                                  LiteralRun& two, const uint8_t* first,
                                                  const uint8_t* second, std::size_t bytes) {
  LiteralRun a = one, b = two;
  const uint8_t* byte = first;
  const uint8_t* const end = first + bytes;
  const std::uintptr_t apart =
      reinterpret_cast<std::uintptr_t>(second) - reinterpret_cast<std::uintptr_t>(first);
  for (; byte != end; byte += 4) {
    const FourCodes fromFirst = fourCodes(code, byte);
    const FourCodes fromSecond = fourCodes(
        code, reinterpret_cast<const uint8_t*>(reinterpret_cast<std::uintptr_t>(byte) + apart));
    put(a, fromFirst.bits, fromFirst.length);
    put(b, fromSecond.bits, fromSecond.length);
  }
  one = a;
  two = b;
}

#if defined(__x86_64__)
// The same loop where the processor shifts by a count in any register (BMI2's shlx and shrx):
// the puts' shifts then need no moves through cl, an eighth of the loop's instructions.
[[gnu::target("bmi2")]] void codeSideBySideBmi2(const LiteralCoder::Tables& code, LiteralRun& one,
                                                LiteralRun& two, const uint8_t* first,
                                                const uint8_t* second, std::size_t bytes) {
  codeSideBySide(code, one, two, first, second, bytes);
}
#endif

}  // namespace

void codeLiteralPair(LiteralCoder& coder, std::span<const uint8_t> first,
                     std::span<const uint8_t> second) {
  const LiteralCoder::Tables& code = *coder.tables;
  const std::size_t both = std::min(first.size(), second.size()) & ~std::size_t{3};
  LiteralRun one = coder.run, two = coder.second;
#if defined(__x86_64__)
  if (coder.isa == platform::Isa::avx2 && platform::runsBmi2()) {
    codeSideBySideBmi2(code, one, two, first.data(), second.data(), both);
  } else {
    codeSideBySide(code, one, two, first.data(), second.data(), both);
  }
#else
  codeSideBySide(code, one, two, first.data(), second.data(), both);
#endif
  one.adler = adler32Of(first.first(both), one.adler, coder.isa);
  two.adler = adler32Of(second.first(both), two.adler, coder.isa);
  one.bytes += both;
  two.bytes += both;
  codeRun(code, coder.isa, one, first.subspan(both));
  codeRun(code, coder.isa, two, second.subspan(both));
  coder.run = one;
  coder.second = two;
}

std::size_t finishLiterals(LiteralCoder& coder) {
  const LiteralCoder::Tables& code = *coder.tables;
  LiteralRun& run = coder.run;
  if (coder.secondStart != nullptr) {
    // The first run ends at the bit where the second begins: its last bits join the second's
    // first byte, and the second run moves down over the gap.
    LiteralRun second = coder.second;
    const auto joined = static_cast<uint8_t>(run.pending & ((1u << run.count) - 1));
    if (second.at == coder.secondStart) {
      second.pending |= joined;
    } else {
      coder.secondStart[0] |= joined;
    }
    const auto written = static_cast<std::size_t>(second.at - coder.secondStart);
    std::memmove(run.at, coder.secondStart, written);
    second.at = run.at + written;
    second.adler = joinedAdler(run.adler, second.adler, second.bytes);
    second.bytes += run.bytes;
    run = second;
    coder.secondStart = nullptr;
  }
  put(run, code.bits[kEndOfBlock], code.length[kEndOfBlock]);
  if (run.count != 0) put(run, 0, 8 - run.count);
  for (int shift = 24; shift >= 0; shift -= 8) put(run, run.adler >> shift & 0xFF, 8);
  return static_cast<std::size_t>(run.at - coder.start);
}

std::size_t writeLiteralZlib(std::span<const uint8_t> data, uint8_t* out) {
  LiteralCounts counts;
  counts.add(data);
  LiteralCoder coder;
  planLiterals(coder, counts);
  startLiterals(coder, out);
  codeLiterals(coder, data);
  return finishLiterals(coder);
}

void limitedCodeLengths(std::span<const uint64_t> counts, std::span<uint8_t> lengths) {
  std::vector<uint64_t> weight(counts.begin(), counts.end());
  std::vector<uint32_t> leaves;
  for (uint32_t s = 0; s < weight.size(); ++s) {
    if (weight[s] != 0) leaves.push_back(s);
  }
  std::fill(lengths.begin(), lengths.end(), uint8_t{0});
  if (leaves.empty()) return;
  if (leaves.size() == 1) {
    // One code of one bit is incomplete: a second symbol makes it whole.
    lengths[leaves[0]] = 1;
    lengths[leaves[0] == 0 ? 1 : 0] = 1;
    return;
  }
  const std::size_t m = leaves.size();
  std::vector<uint64_t> node(2 * m - 1);
  std::vector<uint32_t> parent(2 * m - 1);
  std::vector<uint32_t> depth(2 * m - 1);
  for (;;) {
    std::sort(leaves.begin(), leaves.end(), [&](uint32_t a, uint32_t b) {
      return weight[a] != weight[b] ? weight[a] < weight[b] : a < b;
    });
    // Two queues: the leaves in order, and the joined nodes, which come out in order too.
    for (std::size_t i = 0; i < m; ++i) node[i] = weight[leaves[i]];
    std::size_t leaf = 0, joined = m, made = m;
    const auto take = [&] {
      return leaf < m && (joined == made || node[leaf] <= node[joined]) ? leaf++ : joined++;
    };
    for (; made < 2 * m - 1; ++made) {
      const std::size_t a = take();
      const std::size_t b = take();
      node[made] = node[a] + node[b];
      parent[a] = parent[b] = static_cast<uint32_t>(made);
    }
    uint32_t longest = 0;
    depth[2 * m - 2] = 0;
    for (std::size_t i = 2 * m - 2; i-- > 0;) {
      depth[i] = depth[parent[i]] + 1;
      if (i < m) longest = std::max(longest, depth[i]);
    }
    if (longest <= kMaxLiteralBits) {
      for (std::size_t i = 0; i < m; ++i) lengths[leaves[i]] = static_cast<uint8_t>(depth[i]);
      return;
    }
    for (const uint32_t s : leaves) weight[s] = weight[s] >> 1 | 1;
  }
}

}  // namespace formats
