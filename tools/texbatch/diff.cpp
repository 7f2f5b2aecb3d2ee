/*
 * Pairs the textures of two paths, compares each pair from the cheapest test to the dearest, and
 * turns the outcome into a line of words or JSON and an exit status. A pair is first tested for
 * equal bytes, then read whole, and only then decoded to compare sizes, pixels, platform and
 * palette. The result travels as one Compared, whose verdict picks the wording and whose facts and
 * figures fill the details. Pairs are worked on through the pool, while verdicts are counted and
 * lines printed on delivery, so that the output follows the order of the pairs.
 */
#include "tools/texbatch/diff.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "platform/stop.h"
#include "quantize/quantize.h"
#include "texture/names.h"
#include "texture/unchanged.h"
#include "texture/words.h"
#include "tools/texbatch/cost.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/report.h"

namespace texbatch {
namespace {

constexpr int kDifferent = 1;
constexpr int kTrouble = 2;

SideFacts factsOf(const texture::Decoded& decoded, uint64_t fileSize) {
  SideFacts facts;
  facts.fileSize = fileSize;
  // An IMG file whose platform could not be told was not read far enough to say more.
  if (decoded.kind == texture::InputKind::img && !decoded.variant) return facts;
  // Kind stays unset on the early return above, and sideFields then writes the platform as null
  // instead of guessing one.
  facts.kind = decoded.kind;
  facts.variant = decoded.variant;
  facts.width = decoded.sides.width;
  facts.height = decoded.sides.height;
  if (decoded.kind == texture::InputKind::img) {
    // Four palette elements make one colour: 1024 give 256, and an empty palette gives 0, which
    // means unpaletted. The count is set only for an IMG file whose variant is known, and
    // factChanges relies on that.
    facts.paletteCount = static_cast<int>(decoded.palette.size() / 4);
  }
  return facts;
}

// One side read and, when asked, decoded; false with the failure set when it cannot be read.
bool readSide(const PairSide& side, PlatformChoice platform, bool decode, texture::FileBytes& bytes,
              texture::Decoded& decoded, SideFacts& facts, std::string& failure) {
  bytes = texture::readWholeFile(side.path);
  if (bytes.failed()) {
    failure = side.path + ": " + texture::resultText(bytes.result, {});
    return false;
  }
  facts.fileSize = bytes.input.bytes.size();
  if (!decode) return true;
  decoded = texture::decodeFile(bytes.input.bytes, texture::kindToRead(side.path), platform);
  // Taken before the failure test, so that a side that does not decode still reports what was
  // learned of it. This replaces the whole struct, which is why the file size is passed in again.
  facts = factsOf(decoded, bytes.input.bytes.size());
  if (!decoded.failed()) return true;
  failure = side.path + ": " + texture::problemText(decoded.problem);
  return false;
}

std::string paletteText(int count) {
  return count == 0 ? "unpaletted" : std::to_string(count) + (count == 1 ? " colour" : " colours");
}

std::string sidesText(const SideFacts& facts) {
  return std::to_string(facts.width.value_or(0)) + " x " + std::to_string(facts.height.value_or(0));
}

// Platform and palette are the IMG files' own and compared only between two of them: a TGA
// exported from a paletted file holds its colours, not its palette.
std::vector<std::string> factChanges(const Compared& c) {
  std::vector<std::string> changes;
  // Having a palette count marks a side as an IMG file, even when the count is 0. Since factsOf
  // sets it only together with the variant, the variants dereferenced below have values.
  const bool bothImg = c.before.paletteCount && c.after.paletteCount;
  if (c.before.width != c.after.width || c.before.height != c.after.height) {
    changes.push_back("size " + sidesText(c.before) + " -> " + sidesText(c.after));
  }
  if (bothImg && c.before.variant != c.after.variant) {
    changes.push_back("platform " + std::string(texture::platformName(*c.before.variant)) + " -> " +
                      std::string(texture::platformName(*c.after.variant)));
  }
  if (bothImg && *c.before.paletteCount != *c.after.paletteCount) {
    changes.push_back("palette " + paletteText(*c.before.paletteCount) + " -> " +
                      paletteText(*c.after.paletteCount));
  }
  return changes;
}

// The format must take exactly one double. A longer result would be cut to 31 characters, not
// written past the buffer.
std::string rmseText(double rmse, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, rmse);
  return text;
}

std::string_view verdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::identical:
      return "identical";
    case Verdict::samePicture:
      return "same_picture";
    case Verdict::changed:
      return "changed";
    case Verdict::added:
      return "added";
    case Verdict::removed:
      return "removed";
    case Verdict::failed:
      break;
  }
  return "failed";
}

// A null pointer writes a JSON null, which stays distinct from an empty string.
void stringField(std::string& out, std::string_view name, const std::string* value) {
  appendJsonName(out, name);
  if (value) {
    appendJsonString(out, *value);
  } else {
    out += "null";
  }
}

template <typename T>
void numberField(std::string& out, std::string_view name, const std::optional<T>& value) {
  appendJsonName(out, name);
  out += value ? std::to_string(*value) : "null";
}

void sideFields(std::string& out, std::string_view suffix, const SideFacts& facts) {
  const std::string end(suffix);
  // This gives "tga" for a side that was never decoded too; the test of facts.kind below turns
  // that case into null.
  const std::string kind = !facts.variant                           ? "tga"
                           : *facts.variant == texture::Variant::pc ? "pc"
                                                                    : "xbox";
  stringField(out, "platform" + end, facts.kind ? &kind : nullptr);
  numberField(out, "width" + end, facts.width);
  numberField(out, "height" + end, facts.height);
  numberField(out, "palette_count" + end, facts.paletteCount);
  numberField(out, "file_size" + end, facts.fileSize);
}

}  // namespace

// The verdict starts as failed, so a return before one is set reports a failure, with the reason
// in message. Without decodeAlways, a pair with one side missing is not read at all, and its facts
// stay empty down to the file size.
Compared comparePair(const Pair& pair, PlatformChoice platform, bool decodeAlways,
                     PairTextures& textures) {
  Compared c;
  texture::FileBytes before;
  texture::FileBytes after;
  if (!pair.before || !pair.after) {
    c.verdict = pair.before ? Verdict::removed : Verdict::added;
    const PairSide& side = pair.before ? *pair.before : *pair.after;
    if (!decodeAlways) return c;
    // Shown on a card: a file that cannot be read stays added or removed, its card says why.
    readSide(side, platform, true, before, pair.before ? textures.before : textures.after,
             pair.before ? c.before : c.after, c.message);
    return c;
  }
  // Files of the same bytes are told without holding either; any others are read whole.
  if (!decodeAlways) {
    if (const std::optional<uint64_t> size =
            texture::sameBytes(pair.before->path, pair.after->path)) {
      c.before.fileSize = *size;
      c.after.fileSize = *size;
      c.verdict = Verdict::identical;
      return c;
    }
  }
  // Only bytes are read here, as decoding is wasted if they turn out equal. If the first side
  // fails the second is not read, so message names one file.
  if (!readSide(*pair.before, platform, false, before, textures.before, c.before, c.message) ||
      !readSide(*pair.after, platform, false, after, textures.after, c.after, c.message)) {
    return c;
  }
  const std::span<const uint8_t> a = before.input.bytes;
  const std::span<const uint8_t> b = after.input.bytes;
  // With both ends given, std::equal returns false for files of different lengths and does not run
  // past the shorter one.
  if (std::equal(a.begin(), a.end(), b.begin(), b.end())) {
    // Provisional with decodeAlways: a decoding failure below still replaces it. Two equal files
    // that cannot be decoded are thus identical without decodeAlways, but failed with it.
    c.verdict = Verdict::identical;
    if (!decodeAlways) return c;
  }
  textures.before = texture::decodeFile(a, texture::kindToRead(pair.before->path), platform);
  textures.after = texture::decodeFile(b, texture::kindToRead(pair.after->path), platform);
  // Filled in for both sides before either failure is looked at, so a failed pair keeps the facts
  // of the side that did decode.
  c.before = factsOf(textures.before, a.size());
  c.after = factsOf(textures.after, b.size());
  for (const auto& [decoded, side] :
       {std::pair{&textures.before, &*pair.before}, std::pair{&textures.after, &*pair.after}}) {
    if (decoded->failed()) {
      c.verdict = Verdict::failed;
      c.message = side->path + ": " + texture::problemText(decoded->problem);
      return c;
    }
  }
  if (c.verdict == Verdict::identical) return c;
  // Pixels are matched one to one, which needs equal sides. Otherwise the figures stay unset and
  // the size change alone makes the pair changed.
  if (textures.before.sides == textures.after.sides) {
    c.pixelsCompared = true;
    c.difference = webpage::comparePixels(textures.before.pixels, textures.after.pixels);
    c.rmse = quantize::rootMeanSquareError(textures.before.pixels, textures.after.pixels);
  }
  const bool samePixels = c.pixelsCompared && c.difference.differing == 0;
  // Equal pixels are not enough: two IMG files that show the same picture with palettes of 16 and
  // 256 colours are changed, because factChanges then returns an entry.
  c.verdict = samePixels && factChanges(c).empty() ? Verdict::samePicture : Verdict::changed;
  return c;
}

// Parts are joined by "; " with the pixel figures first. For a TGA that went from 64 x 64 to 128 x
// 128 no pixels were compared, so the text is just "size 64 x 64 -> 128 x 128".
std::string changesText(const Compared& c) {
  std::vector<std::string> parts;
  if (c.pixelsCompared && c.difference.differing != 0) {
    const webpage::Difference& d = c.difference;
    std::string text = std::to_string(d.differing) + " of " + std::to_string(d.pixels) +
                       " pixels differ, largest channel difference " + std::to_string(d.largest) +
                       ", RMSE " + rmseText(c.rmse, "%.2f");
    if (d.alphaChanged != 0) text += ", alpha changed in " + std::to_string(d.alphaChanged);
    parts.push_back(text);
  }
  for (std::string& change : factChanges(c)) parts.push_back(std::move(change));
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

std::string diffLine(const Pair& pair, const Compared& c) {
  const std::string name = pairName(pair, true);
  switch (c.verdict) {
    case Verdict::identical:
      return name + ": identical";
    case Verdict::samePicture:
      return name + ": the same picture, other bytes";
    case Verdict::changed:
      return name + ": changed: " + changesText(c);
    case Verdict::added:
      return name + ": added";
    case Verdict::removed:
      return name + ": removed";
    case Verdict::failed:
      break;
  }
  return name + ": cannot compare: " + c.message;
}

std::string diffJson(const Pair& pair, const Compared& c) {
  std::string out = "{";
  stringField(out, "before", pair.before ? &pair.before->path : nullptr);
  stringField(out, "after", pair.after ? &pair.after->path : nullptr);
  const std::string action = "diff";
  const std::string result(verdictWord(c.verdict));
  stringField(out, "action", &action);
  stringField(out, "result", &result);
  sideFields(out, "_before", c.before);
  sideFields(out, "_after", c.after);
  // Figures that were not measured become null, since a 0 under pixels_differ would read as equal
  // pictures. This holds for identical files as well, whose pixels are not compared.
  const auto figure = [&](uint64_t value) {
    return c.pixelsCompared ? std::optional<uint64_t>(value) : std::nullopt;
  };
  numberField(out, "pixels", figure(c.difference.pixels));
  numberField(out, "pixels_differ", figure(c.difference.differing));
  numberField(out, "alpha_changed", figure(c.difference.alphaChanged));
  numberField(out, "largest_difference", figure(c.difference.largest));
  // Written by hand because numberField goes through std::to_string, which cannot be told to give
  // three decimals.
  out += ",\"rmse\":" + (c.pixelsCompared ? rmseText(c.rmse, "%.3f") : std::string("null"));
  stringField(out, "message", &c.message);
  return out + "}";
}

std::string countsLine(const VerdictCounts& counts) {
  const auto count = [&](Verdict v) { return std::to_string(counts.of[static_cast<int>(v)]); };
  // Identical files and same pictures are added together: 3 of one and 2 of the other read "5
  // unchanged".
  std::string line = count(Verdict::changed) + " changed, " + count(Verdict::added) + " added, " +
                     count(Verdict::removed) + " removed, " +
                     std::to_string(counts.of[static_cast<int>(Verdict::identical)] +
                                    counts.of[static_cast<int>(Verdict::samePicture)]) +
                     " unchanged";
  if (counts.of[static_cast<int>(Verdict::failed)] != 0) {
    line += ", " + count(Verdict::failed) + " not compared";
  }
  return line;
}

uint64_t pairCost(const Pair& pair) {
  uint64_t cost = 0;
  for (const auto* side : {&pair.before, &pair.after}) {
    // A missing side adds nothing. For a regular file of 5000 bytes holding a picture of 16384,
    // the gallery's rule counts 5000 + 4 * 16384 = 70536 bytes.
    if (*side) cost += memoryCost(Action::gallery, (*side)->path, false, false);
  }
  return cost;
}

// Quiet has no effect on JSON, where each pair gives an object on standard output, failed ones
// included. In words, quiet drops unchanged pairs but still lets failures through.
void printPair(const Options& options, const Pair& pair, const Compared& c) {
  const bool same = c.verdict == Verdict::identical || c.verdict == Verdict::samePicture;
  if (options.json) {
    writeLine(platform::Stream::out, diffJson(pair, c));
  } else if (c.verdict == Verdict::failed) {
    writeLine(platform::Stream::error, diffLine(pair, c));
  } else if (!(options.quiet && same)) {
    writeLine(platform::Stream::out, diffLine(pair, c));
  }
}

int runDiff(const Options& options) {
  // Both paths must be present in options.paths; their number is not checked here.
  const Pairing pairing = pairPaths(options.paths[0], options.paths[1], options.recursive);
  if (!pairing.problem.empty()) {
    writeLine(platform::Stream::error, "texbatch: " + pairing.problem);
    return kTrouble;
  }
  const std::vector<Pair>& pairs = pairing.pairs;
  // Sized before the work starts, so that each job writes to its own element and the vector never
  // grows while jobs are running.
  std::vector<Compared> results(pairs.size());
  const unsigned threads = poolThreads(options.jobs);
  std::size_t next = 0;
  VerdictCounts counts;
  runInOrder(pairs.size(), threads,
             {.work =
                  [&](std::size_t i) {
                    // Local to the job, so the decoded pictures are released when it ends and only
                    // the small Compared is kept until delivery.
                    PairTextures textures;
                    results[i] = comparePair(pairs[i], options.platform, false, textures);
                    return Outcome{};
                  },
              .deliver =
                  [&](Outcome&) {
                    // Deliver is handed no index, so next supplies it. That matches results to
                    // pairs only as long as there is one delivery per pair, in index order,
                    // including those that went through failed.
                    const std::size_t i = next++;
                    counts.add(results[i].verdict);
                    printPair(options, pairs[i], results[i]);
                  },
              .failed =
                  [&](std::size_t i, const std::string& why) {
                    // Resetting the element brings back the default verdict, failed, so that the
                    // pair is counted and printed as not compared.
                    results[i] = {};
                    results[i].message = why;
                    return Outcome{};
                  },
              .cost = [&](std::size_t i) { return pairCost(pairs[i]); }});
  // Tested before the counts are printed, because after a stop they may cover only some of the
  // pairs.
  if (platform::stopRequested()) return kTrouble;
  const auto count = [&](Verdict v) { return counts.of[static_cast<int>(v)]; };
  if (!options.json && !options.quiet) writeLine(platform::Stream::out, countsLine(counts));
  // Trouble outranks differences: with 3 pairs changed and 1 not compared the status is 2, not 1.
  if (count(Verdict::failed) != 0) return kTrouble;
  const bool differ = count(Verdict::changed) + count(Verdict::added) + count(Verdict::removed);
  return differ ? kDifferent : 0;
}

}  // namespace texbatch
