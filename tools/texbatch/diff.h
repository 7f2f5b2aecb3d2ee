// texbatch diff A B: what changed between two textures, or between the textures of two folders,
// one line per pair; exit status as diff(1)'s: 0 no differences, 1 differences, 2 trouble.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "texture/decode.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/pairs.h"
#include "webpage/difference.h"

namespace texbatch {

enum class Verdict { identical, samePicture, changed, added, removed, failed };

// What one side of a pair is, where it was read far enough to know.
struct SideFacts {
  std::optional<texture::InputKind> kind;   // none: not read far enough to tell
  std::optional<texture::Variant> variant;  // an IMG file's platform
  std::optional<uint32_t> width;
  std::optional<uint32_t> height;
  std::optional<int> paletteCount;  // an IMG file's: 0 when unpaletted
  std::optional<uint64_t> fileSize;
};

struct Compared {
  Verdict verdict = Verdict::failed;
  SideFacts before;
  SideFacts after;
  bool pixelsCompared = false;  // both of one size: the figures below hold
  webpage::Difference difference;
  double rmse = 0;
  std::string message;  // failed: why
};

// The textures of a pair as read, for a caller that shows them as well.
struct PairTextures {
  texture::Decoded before;
  texture::Decoded after;
};

// Reads and compares one pair. Files of identical bytes are decoded only with `decodeAlways`
// (and files only on one side too); the textures are left in `textures`.
Compared comparePair(const Pair& pair, PlatformChoice platform, bool decodeAlways,
                     PairTextures& textures);

// "12 of 3072 pixels differ, largest channel difference 40, RMSE 1.23, alpha changed in 3;
// palette 16 -> 256 colours": what changed, for a changed pair.
std::string changesText(const Compared& compared);
std::string diffLine(const Pair& pair, const Compared& compared);
std::string diffJson(const Pair& pair, const Compared& compared);

struct VerdictCounts {
  int of[6] = {};  // by Verdict
  void add(Verdict verdict) { ++of[static_cast<int>(verdict)]; }
};

// "2 changed, 1 added, 0 removed, 5 unchanged", and how many were not compared if any.
std::string countsLine(const VerdictCounts& counts);

// The memory comparing a pair takes at most: both textures, each as the gallery holds one.
uint64_t pairCost(const Pair& pair);

// A pair's line as the options ask: a JSON object, or the line in words (on standard error
// when the pair could not be compared; with quiet, only the pairs that differ).
void printPair(const Options& options, const Pair& pair, const Compared& compared);

int runDiff(const Options& options);

}  // namespace texbatch
