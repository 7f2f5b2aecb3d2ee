// A zlib stream that codes its data as literals alone: one deflate block with a Huffman code of
// the data's own byte counts and no back-references. It is four to five times as fast as zlib's
// fastest level and, on filtered rows of shaded textures, about as small; on flat pictures it is
// larger (a byte takes at least a bit). Any inflater reads it. The data may come a piece at a
// time, twice: once counted, then coded, so that it need never be held whole. No I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/cpu.h"

namespace formats {

// The longest code a byte gets: four codes and a partial byte fit one 64-bit store.
inline constexpr unsigned kMaxLiteralBits = 12;

// Adler-32 of the bytes following `adler` (1 for none), as zlib's adler32 gives it, by the
// instruction set's kernel, which must run here: zlib's own for scalar, 16 bytes a step with
// SSE2 for sse4.1 and 32 with AVX2.
uint32_t adler32Of(std::span<const uint8_t> bytes, uint32_t adler, platform::Isa isa);

// The bytes of the zlib stream of `bytes` bytes at most.
std::size_t literalZlibBound(uint64_t bytes);

// How often each byte value comes in the data, counted a piece at a time.
struct LiteralCounts {
  std::array<uint64_t, 256> count{};
  void add(std::span<const uint8_t> piece);
  void add(const LiteralCounts& other);
};

// Where one run of the stream stands: the next byte, the bits not yet whole bytes, and the
// Adler-32 and length of its data.
struct LiteralRun {
  uint8_t* at = nullptr;
  uint64_t pending = 0;
  unsigned count = 0;
  uint32_t adler = 1;
  uint64_t bytes = 0;
};

// The stream under way: the code and its runs. A stream split in two (splitLiterals) is coded
// as two runs at once, the second from the bit where the first will end, so that neither waits
// on the other's bits; finishLiterals joins them.
struct LiteralCoder {
  struct Tables;
  std::unique_ptr<Tables> tables;
  uint8_t* start = nullptr;
  LiteralRun run;
  LiteralRun second;
  uint8_t* secondStart = nullptr;  // null until the stream is split
  uint64_t secondBit = 0;          // the stream's bit where the second run's data begins
  std::size_t planned = 0;         // the stream's bytes
  // The kernels: with avx2, the Adler-32 32 bytes a step and the two runs' loop with BMI2's
  // shifts where the processor has them; with sse41, SSE2's Adler-32; with scalar, zlib's.
  platform::Isa isa = platform::widestIsa();
  LiteralCoder();
  ~LiteralCoder();
};

// The block's code made of the counts, and the bytes of the stream it makes of the data counted,
// exactly.
std::size_t planLiterals(LiteralCoder& coder, const LiteralCounts& counts);
// Each put stores eight bytes, and a split stream's second run starts 16 bytes on from its
// place: the stream's buffer holds this many past its end.
inline constexpr std::size_t kLiteralSlack = 24;
// Starts the planned stream into out, of planLiterals + kLiteralSlack bytes.
void startLiterals(LiteralCoder& coder, uint8_t* out);
// The data, in the pieces that were counted (any cut of the same bytes).
void codeLiterals(LiteralCoder& coder, std::span<const uint8_t> piece);
// Splits a started stream: the data counted in `first` goes to codeLiteralPair's first pieces
// (or codeLiterals), the rest to its second.
void splitLiterals(LiteralCoder& coder, const LiteralCounts& first);
// A piece of each run, coded together.
void codeLiteralPair(LiteralCoder& coder, std::span<const uint8_t> first,
                     std::span<const uint8_t> second);
// Ends the block and the stream; the bytes written.
std::size_t finishLiterals(LiteralCoder& coder);

// All of them for data held whole, into out of literalZlibBound bytes.
std::size_t writeLiteralZlib(std::span<const uint8_t> data, uint8_t* out);

// Code lengths of at most kMaxLiteralBits for the symbols' counts, each symbol counted getting a
// code, the code complete: Huffman's, with the counts halved until no code is longer. Symbols
// of equal count are ordered by their number, so that every build gives the same lengths.
void limitedCodeLengths(std::span<const uint64_t> counts, std::span<uint8_t> lengths);

}  // namespace formats
