/*
 * Builds a gallery page comparing two paths. runCompareGallery pairs the files, claims and
 * prepares the output folder, has compareAll compare the pairs on a thread pool, then writes the
 * page and tidies up what earlier runs left. Each pair gets one slot in the results and one in the
 * cards, filled by a worker and read back when the pair is delivered for printing and counting.
 * The order matters: pictures first, then the page that links to them, then removal of pictures no
 * longer linked. A dry run compares and prints the same way but skips the folder, the pictures and
 * the page.
 */
#include "tools/texbatch/compare.h"

#include <cstdio>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/folders.h"
#include "platform/pathnames.h"
#include "platform/stop.h"
#include "texture/words.h"
#include "tools/texbatch/diff.h"
#include "tools/texbatch/gallery.h"
#include "tools/texbatch/pairs.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/pictures.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/progress.h"
#include "tools/texbatch/report.h"
#include "tools/texbatch/shownfiles.h"
#include "webpage/page.h"

namespace texbatch {
namespace {

// Exit status for paths that cannot be paired, kept apart from the 1 returned when a file could
// not be read.
constexpr int kTrouble = 2;

// Folds the verdicts into what the page distinguishes: identical and samePicture both become
// unchanged. The switch has no default, so a compiler can warn when a new verdict is not handled;
// failed leaves the switch and shares the final return.
webpage::Change changeOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::identical:
    case Verdict::samePicture:
      return webpage::Change::unchanged;
    case Verdict::changed:
      return webpage::Change::changed;
    case Verdict::added:
      return webpage::Change::added;
    case Verdict::removed:
      return webpage::Change::removed;
    case Verdict::failed:
      break;
  }
  return webpage::Change::failed;
}

// One side's card, its pictures written to thumbs/SIDE/ and full/SIDE/ under png.
webpage::Card sideCard(const PairSide& side, const std::string& from,
                       const texture::Decoded& decoded, std::optional<uint64_t> fileSize,
                       std::string_view folderName, const std::string& png,
                       const std::string& folder, bool write) {
  webpage::Card card;
  card.name = side.name;
  card.from = from;
  card.fileSize = fileSize;
  describeTexture(decoded, card);
  if (!write) countCardColors(decoded, card);
  // Returning here leaves the picture paths empty, so a texture that failed or has no pixels links
  // to no picture.
  if (!card.failure.empty() || decoded.pixels.empty()) return card;
  const std::string below = std::string(folderName) + "/" + png;
  card.thumb = std::string(kThumbs) + "/" + below;
  card.full = std::string(kFull) + "/" + below;
  card.opaque = std::string(kOpaque) + "/" + below;
  // A picture that cannot be written becomes the card's failure, which unreadable() later turns
  // into a failed run.
  if (write) card.failure = writePictures(decoded.sides, decoded.pixels, folder, card);
  return card;
}

// Compares one pair and writes its pictures: both sides of a changed pair and the difference
// where the sides agree; an unchanged pair's picture once, shown on both sides.
webpage::ComparedCard compareOne(const Pair& pair, const Compared& c, PairTextures& textures,
                                 const std::string& png, const Options& options,
                                 const std::string& folder) {
  webpage::ComparedCard card;
  card.name = pairName(pair);
  card.change = changeOf(c.verdict);
  const bool write = !options.dryRun;
  const bool unchanged = card.change == webpage::Change::unchanged;
  // For an unchanged pair the before card is skipped here and copied from the after card below, so
  // its picture is written only once.
  if (pair.before && !unchanged) {
    card.before = sideCard(*pair.before, options.paths[0], textures.before, c.before.fileSize,
                           kCompareSides[0], png, folder, write);
  }
  if (pair.after) {
    card.after = sideCard(*pair.after, options.paths[1], textures.after, c.after.fileSize,
                          kCompareSides[1], png, folder, write);
  }
  // The copy keeps the after side's picture paths, so both sides link to the same files. Name,
  // file size and source path are put back to the before side's own, since those can differ even
  // when the picture does not.
  if (unchanged && pair.before) {
    card.before = *card.after;
    card.before->name = pair.before->name;
    card.before->fileSize = c.before.fileSize;
    card.before->from = options.paths[0];
  }
  if (c.verdict == Verdict::changed) {
    card.figures = changesText(c);
    card.pixelsCompared = c.pixelsCompared;
    card.differing = c.difference.differing;
    card.rmse = c.rmse;
    if (textures.before.paletted && textures.after.paletted) {
      // Pixels go to the palette comparison only when the two sides were compared pixel by pixel;
      // otherwise it gets empty spans and has just the palettes to work from.
      const bool sameSides = c.pixelsCompared;
      card.palette = webpage::diffPalettes(
          textures.before.palette, textures.after.palette,
          sameSides ? std::span<const uint8_t>(textures.before.pixels) : std::span<const uint8_t>(),
          sameSides ? std::span<const uint8_t>(textures.after.pixels) : std::span<const uint8_t>());
    }
  }
  if (c.verdict == Verdict::failed) card.figures = c.message;
  // The difference picture takes a single set of sides, the after texture's, for both pixel
  // buffers, so it is made only when the pixels were compared.
  if (c.verdict == Verdict::changed && c.pixelsCompared && !textures.after.pixels.empty()) {
    webpage::Shown& shown = card.difference;
    const std::string below = std::string(kCompareSides[2]) + "/" + png;
    shown.thumb = std::string(kThumbs) + "/" + below;
    shown.full = std::string(kFull) + "/" + below;
    if (write) {
      const std::string why = writeDifference(textures.after.sides, textures.before.pixels,
                                              textures.after.pixels, folder, shown);
      if (!why.empty()) card.figures += "; " + why;
    } else {
      // Nothing is written in a dry run, so the thumbnail's size is worked out from the texture's
      // sides instead.
      shown.thumbSides = webpage::thumbnailSides(textures.after.sides);
    }
  }
  return card;
}

// Makes one folder for each pairing of a picture kind with a side, the difference counting as the
// third side. Stops at the first failure with the reason in why; folders already made stay.
bool makeSideFolders(const std::string& folder, std::string& why) {
  for (const std::string_view top : kPictureFolders) {
    for (const std::string_view side : kCompareSides) {
      const std::string path = linkedFile(folder, std::string(top) + "/" + std::string(side));
      if (const platform::FileError error = platform::makeFolders(path); error.failed()) {
        why = "cannot make " + path + ": " + texture::faultText(error);
        return false;
      }
    }
  }
  return true;
}

// Also true when a side was read but its pictures could not be written, because sideCard stores
// that error in the same failure field.
bool unreadable(const webpage::ComparedCard& card) {
  const auto bad = [](const std::optional<webpage::Card>& side) {
    return side && !side->failure.empty();
  };
  return card.change == webpage::Change::failed || bad(card.before) || bad(card.after);
}

// A pair whose work threw: failed, with why.
Outcome pairFailed(Compared& result, webpage::ComparedCard& card, const Pair& pair,
                   const std::string& why) {
  // The work may have thrown after filling part of either slot, so both are reset before the
  // failure is recorded.
  result = {};
  result.message = why;
  card = {};
  card.name = pairName(pair);
  card.change = webpage::Change::failed;
  card.figures = why;
  return Outcome{};
}

}  // namespace

namespace {

// Every pair compared, its pictures written and its line printed in order, on the pool's
// threads; true when every file was read.
bool compareAll(const std::vector<Pair>& pairs, const Options& options, const std::string& folder,
                std::vector<webpage::ComparedCard>& cards, VerdictCounts& counts) {
  std::vector<std::string> names;
  // A pair is named by its after file, and by its before file only when it was removed.
  for (const Pair& pair : pairs) names.push_back(pair.after ? pair.after->path : pair.before->path);
  const std::vector<std::string> pngs = pngNames(names);
  std::vector<Compared> results(pairs.size());
  // Both vectors get their full size before the threads start, so each worker writes only its own
  // element and nothing is reallocated under another.
  cards.resize(pairs.size());
  Progress progress;
  progress.enabled = platform::errorIsTerminal();
  progress.total = pairs.size();
  // deliver is not told which pair it has, so this counter supplies the index. That holds only
  // while deliver runs once per pair, in pair order and never concurrently, failed pairs included;
  // failed and counts rely on the same, having no lock.
  std::size_t next = 0;
  bool failed = false;
  runInOrder(pairs.size(), poolThreads(options.jobs),
             {.work =
                  [&](std::size_t i) {
                    PairTextures textures;
                    results[i] = comparePair(pairs[i], options.platform, true, textures);
                    cards[i] = compareOne(pairs[i], results[i], textures, pngs[i], options, folder);
                    return Outcome{};
                  },
              .deliver =
                  [&](Outcome&) {
                    // The progress display is cleared first so that the pair's line does not run
                    // into it.
                    progress.clear();
                    const std::size_t i = next++;
                    failed = failed || unreadable(cards[i]);
                    counts.add(results[i].verdict);
                    printPair(options, pairs[i], results[i]);
                  },
              .tick = [&](std::size_t done) { progress.update(done); },
              .failed =
                  [&](std::size_t i, const std::string& why) {
                    return pairFailed(results[i], cards[i], pairs[i], why);
                  },
              .cost = [&](std::size_t i) { return pairCost(pairs[i]); }});
  progress.clear();
  return !failed;
}

// The page in one step, and only then the earlier gallery's pictures it no longer links to;
// false when the page cannot be written, with the earlier one kept as it was.
platform::FileError writeComparePage(const std::string& folder, const std::string& index,
                                     const std::vector<webpage::ComparedCard>& cards,
                                     const Options& options,
                                     const std::vector<std::string>& earlier) {
  const std::string page = webpage::makeComparePage(cards, {options.paths});
  if (const platform::FileError error =
          writeBytes(index, {reinterpret_cast<const uint8_t*>(page.data()), page.size()});
      error.failed()) {
    return error;
  }
  std::vector<std::string> links;
  for (const webpage::ComparedCard& card : cards) {
    for (const auto* side : {&card.before, &card.after}) {
      if (*side) links.insert(links.end(), {(*side)->thumb, (*side)->full, (*side)->opaque});
    }
    links.insert(links.end(), {card.difference.thumb, card.difference.full});
  }
  // Links are gathered from the new cards, so an earlier picture whose name this run used again is
  // kept.
  removeUnlinked(earlier, folder, links);
  // What a plain gallery or a watch's page kept beside its page is no longer this page's.
  for (const std::string_view own : {kCardsFile, webpage::kLiveScript}) {
    platform::removeFile(linkedFile(folder, own));
  }
  return {};
}

}  // namespace

// Expects two entries in options.paths, before and then after.
int runCompareGallery(const Options& options) {
  const std::string folder =
      options.outputDir.empty() ? std::string(kDefaultGalleryFolder) : options.outputDir;
  const Pairing pairing = pairPaths(options.paths[0], options.paths[1], options.recursive, folder);
  if (!pairing.problem.empty()) {
    galleryRefused(options, folder, pairing.problem);
    return kTrouble;
  }
  // As the plain gallery: the new pictures, then the page, then the earlier pictures unlinked.
  std::vector<std::string> earlier;
  // Declared outside the block so that the lock object lives until the function returns, through
  // the pictures, the page and the removal of old files.
  platform::FolderLock lock;
  if (!options.dryRun) {
    std::string why = takeGalleryFolder(folder, lock);
    // Each step runs only while why is empty, so the first failure is the one reported and nothing
    // after it touches the folder.
    if (why.empty())
      why =
          prepareGalleryFolder(folder, options.force ? Foreign::replaced : Foreign::kept, earlier);
    if (why.empty()) makeSideFolders(folder, why);
    if (!why.empty()) return galleryRefused(options, folder, why);
  }
  std::vector<webpage::ComparedCard> cards;
  VerdictCounts counts;
  const bool allRead = compareAll(pairing.pairs, options, folder, cards, counts);
  // Stopped: the earlier page stays, with all the pictures it links to.
  if (platform::stopRequested()) return 1;
  const std::string index = linkedFile(folder, kIndex);
  if (!options.dryRun) {
    // Asked before the write, because afterwards a page would exist either way and the message
    // could not tell whether an earlier one was there.
    const bool hadPage = platform::kindOf(index) == platform::PathKind::file;
    if (const platform::FileError error = writeComparePage(folder, index, cards, options, earlier);
        error.failed()) {
      return galleryRefused(options, index, index + ": " + pageNotWrittenText(hadPage, error));
    }
  }
  // If this fails the run still reports its counts and the gallery, but exits with 1.
  const bool durable = madeDurable();
  if (!options.json && !options.quiet) writeLine(platform::Stream::out, countsLine(counts));
  galleryWritten(options, index);
  return allRead && durable ? 0 : 1;
}

}  // namespace texbatch
