#include "tools/texbatch/gallery.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/pathnames.h"
#include "platform/stop.h"
#include "texture/decode.h"
#include "texture/names.h"
#include "texture/words.h"
#include "tools/texbatch/cost.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/pictures.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/progress.h"
#include "tools/texbatch/report.h"
#include "webpage/page.h"

namespace texbatch {
namespace {

// The first bytes of a file, or nothing; the whole file when limit is platform::kWholeFile.
std::string readStart(const std::string& path, uint64_t limit = 1024) {
  platform::InputFile file;
  platform::InputBytes bytes;
  if (platform::openInput(path, file).failed() ||
      platform::readInput(file, limit, false, bytes).failed()) {
    return {};
  }
  return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

// Whether the path lies below the folder: its path below it, the names parted by '/'.
std::optional<std::string> below(const std::string& path, const std::string& folder) {
  const std::string start = platform::joinPath(folder, "");
  if (path.size() <= start.size() || !path.starts_with(start)) return std::nullopt;
  return platform::withSeparator(std::string_view(path).substr(start.size()), '/');
}

// Where a card's file was found: the folder argument it lies below, and its path below it
// ('/' between folders on every system); for a file named itself, no folder and its own name.
void placeCard(const std::string& path, const std::vector<std::string>& arguments,
               webpage::Card& card) {
  for (const std::string& argument : arguments) {
    if (platform::kindOf(argument) != platform::PathKind::folder) continue;
    if (const std::optional<std::string> name = below(path, argument)) {
      card.name = *name;
      card.from = argument;
      return;
    }
  }
  card.name = std::string(platform::fileNameOf(path));
}

// Whether the pictures a card links to are all in the folder.
bool picturesThere(const std::string& folder, const webpage::Card& card) {
  for (const std::string* picture : {&card.thumb, &card.full, &card.opaque}) {
    if (!picture->empty() &&
        platform::kindOf(linkedFile(folder, *picture)) != platform::PathKind::file) {
      return false;
    }
  }
  return true;
}

// The card of a file as it was shown before, named as now.
void takeEarlier(const ShownFile& earlier, Showing& out) {
  webpage::Card card = earlier.card;
  card.name = std::move(out.card.name);
  card.from = std::move(out.card.from);
  out.card = std::move(card);
  out.file.hash = earlier.hash;
  out.file.card = earlier.card;
  out.recorded = true;
}

// The report line of a card, shown now or as before.
Outcome outcomeOf(Outcome o, const webpage::Card& card, bool earlier) {
  o.width = card.sides.width;
  o.height = card.sides.height;
  o.paletted = card.paletted;
  o.paletteCount = static_cast<int>(card.palette.size() / 4);
  if (card.kind == webpage::CardKind::pc) o.variant = texture::Variant::pc;
  if (card.kind == webpage::CardKind::xbox) o.variant = texture::Variant::xbox;
  if (!card.failure.empty()) return failure(o, card.failure);
  o.result = earlier ? Status::unchanged : Status::converted;
  o.message = card.note;
  return o;
}

// Reads the file, decodes it and writes its pictures.
void showNow(const Job& job, const texture::FileBytes& bytes, const Options& options,
             const std::string& folder, Showing& out) {
  webpage::Card& card = out.card;
  card.fileSize = bytes.input.bytes.size();
  const texture::Decoded decoded =
      texture::decodeFile(bytes.input.bytes, texture::kindToRead(job.path), options.platform);
  describeTexture(decoded, card);
  bool written = true;
  if (card.failure.empty() && !options.dryRun) {
    card.failure = writePictures(decoded.sides, decoded.pixels, folder, card);
    written = card.failure.empty();
  } else {
    countCardColors(decoded, card);
  }
  if (card.full.empty() || decoded.pixels.empty()) card.thumb = card.full = card.opaque = {};
  out.fresh = true;
  // A card is taken again while the file's bytes stay; not one whose pictures failed.
  out.recorded = written;
  out.file.card = card;
  out.file.card.name.clear();
  out.file.card.from.clear();
}

}  // namespace

Outcome showFile(const Job& job, const std::string& png, const Options& options,
                 const std::string& folder, const ShownFile* earlier, Showing& out) {
  Outcome o;
  o.input = job.path;
  o.action = Action::gallery;
  o.dryRun = options.dryRun;
  placeCard(job.path, options.paths, out.card);
  if (!job.problem.empty()) return failure(o, job.problem);
  if (!job.sameAs.empty()) {
    o.result = Status::skipped;
    o.message = texture::sameFileText(job.sameAs);
    return o;
  }
  webpage::Card& card = out.card;
  card.thumb = std::string(kThumbs) + "/" + png;
  card.full = std::string(kFull) + "/" + png;
  card.opaque = std::string(kOpaque) + "/" + png;
  o.output = linkedFile(folder, card.full);
  out.file.png = png;
  // The stamp before the bytes: a save while they are read makes the next run read them again.
  const std::optional<platform::FileStamp> stamp = platform::stampOf(job.path);
  if (stamp) out.file.stamp = *stamp;
  const bool same = earlier != nullptr && earlier->png == png && !options.dryRun &&
                    picturesThere(folder, earlier->card);
  if (same && stamp && *stamp == earlier->stamp) {
    takeEarlier(*earlier, out);
    return outcomeOf(o, out.card, true);
  }
  try {
    const texture::FileBytes bytes = texture::readWholeFile(job.path);
    if (bytes.failed()) {
      card.failure = texture::resultText(bytes.result, {});
      return outcomeOf(o, card, false);
    }
    out.file.hash = hashBytes(bytes.input.bytes);
    if (same && out.file.hash == earlier->hash) {
      takeEarlier(*earlier, out);
      return outcomeOf(o, out.card, true);
    }
    showNow(job, bytes, options, folder, out);
  } catch (const std::exception&) {
    out.recorded = false;
    card.failure = texture::resultText(convert::Result::noMemory,
                                       texture::sidesOf(card.sides.width, card.sides.height));
  }
  return outcomeOf(o, card, false);
}

namespace {

// A name in thumbs/ or full/: a file's, or on the compare page one in a side's folder.
bool pictureName(std::string_view name) {
  const std::size_t slash = name.find('/');
  if (slash != std::string_view::npos) {
    const std::string_view side = name.substr(0, slash);
    if (std::find(std::begin(kCompareSides), std::end(kCompareSides), side) ==
        std::end(kCompareSides)) {
      return false;
    }
    name = name.substr(slash + 1);
  }
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

// The pictures an earlier gallery in the folder linked to, which a rerun may remove: names
// directly in its thumbs/, full/ or rgb/ (or in their side folders), nothing else.
std::vector<std::string> earlierPictures(const std::string& folder) {
  const std::string page = readStart(linkedFile(folder, kIndex), platform::kWholeFile);
  std::vector<std::string> pictures;
  if (!webpage::isGalleryPage(std::string_view(page).substr(0, 1024))) return pictures;
  for (const std::string& link : webpage::linkedPictures(page)) {
    const std::size_t slash = link.find('/');
    const std::string sub = link.substr(0, slash);
    const std::string name = slash == std::string::npos ? "" : link.substr(slash + 1);
    const bool ours = std::find(std::begin(kPictureFolders), std::end(kPictureFolders), sub) !=
                      std::end(kPictureFolders);
    if (!ours || !pictureName(name)) continue;
    pictures.push_back(linkedFile(folder, link));
  }
  return pictures;
}

// Makes the gallery's folders. An index.html, thumbs, full or rgb folder that no gallery of ours
// left there is kept unless replaced; even then only index.html is replaced, and the files in
// the picture folders that the new gallery does not write stay. Returns what stopped it, or
// nothing.
std::string prepareFolder(const std::string& folder, Foreign foreign) {
  const platform::PathKind kind = platform::kindOf(folder);
  if (kind != platform::PathKind::none && kind != platform::PathKind::folder) {
    return folder + " is not a folder";
  }
  const bool ours = webpage::isGalleryPage(readStart(linkedFile(folder, kIndex)));
  for (const std::string_view name : {kIndex, kThumbs, kFull, kOpaque}) {
    if (platform::kindOf(linkedFile(folder, name)) != platform::PathKind::none && !ours &&
        foreign != Foreign::replaced) {
      return folder + " holds " + std::string(name) + " but no gallery made by texbatch" +
             (foreign == Foreign::kept ? " (use --force to replace it)" : "; name another folder");
    }
  }
  Resolver resolver;
  for (const std::string_view name : {kIndex, kThumbs, kFull, kOpaque}) {
    const std::string path = linkedFile(folder, name);
    if (const std::string real = outsideThroughLink(resolved(resolver, path), folder, resolver);
        !real.empty()) {
      return path + " leads to " + real + " through a link, outside " + folder;
    }
  }
  for (const std::string_view sub : kPictureFolders) {
    const std::string path = linkedFile(folder, sub);
    if (const platform::FileError error = platform::makeFolders(path); error.failed()) {
      return "cannot make " + path + ": " + texture::faultText(error);
    }
  }
  return {};
}

}  // namespace

void removeUnlinked(const std::vector<std::string>& earlier, const std::string& folder,
                    const std::vector<std::string>& links) {
  std::set<std::string> linked;
  for (const std::string& link : links) {
    if (!link.empty()) linked.insert(linkedFile(folder, link));
  }
  for (const std::string& picture : earlier) {
    if (linked.count(picture) == 0) platform::removeFile(picture);
  }
}

std::string takeGalleryFolder(const std::string& folder, platform::FolderLock& lock) {
  platform::FileError error;
  if (platform::kindOf(folder) == platform::PathKind::none) error = platform::makeFolders(folder);
  if (error.failed()) return "cannot make " + folder + ": " + texture::faultText(error);
  // Something else at its name is the preparation's to name.
  if (platform::kindOf(folder) != platform::PathKind::folder) return {};
  switch (platform::lockFolder(folder, lock, error)) {
    case platform::Locked::yes:
      return {};
    case platform::Locked::busy:
      return folder + ": another texbatch is writing a gallery into it; nothing was written";
    case platform::Locked::failed:
      break;
  }
  return folder + ": cannot hold it for the gallery: " + texture::faultText(error);
}

std::string prepareGalleryFolder(const std::string& folder, Foreign foreign,
                                 std::vector<std::string>& earlier) {
  std::string problem = prepareFolder(folder, foreign);
  if (problem.empty()) earlier = earlierPictures(folder);
  return problem;
}

ShownFiles earlierRecord(const std::string& folder) {
  if (!webpage::isGalleryPage(readStart(linkedFile(folder, kIndex)))) return {};
  return readShownFiles(folder);
}

platform::FileError writeGallery(const std::string& folder, std::span<const webpage::Card> cards,
                                 const webpage::Heading& heading, const ShownFiles& record) {
  const std::string page = webpage::makePage(cards, heading);
  const std::string index = linkedFile(folder, kIndex);
  if (const platform::FileError error =
          writeBytes(index, {reinterpret_cast<const uint8_t*>(page.data()), page.size()});
      error.failed()) {
    return error;
  }
  // A page that is not live leaves no live.js that an earlier watch wrote.
  if (heading.live == 0) {
    platform::removeFile(linkedFile(folder, webpage::kLiveScript));
  }
  // Without its record the next run reads every file again, and shows the same.
  writeShownFiles(folder, record);
  return {};
}

namespace {

// The folder held for this run and made ready, with the pictures and the record that an earlier
// gallery left in it; what stopped it, or nothing.
std::string takeFolder(const Options& options, const std::string& folder,
                       platform::FolderLock& lock, std::vector<std::string>& earlier,
                       ShownFiles& before) {
  const Foreign foreign = options.force ? Foreign::replaced : Foreign::kept;
  std::string problem = takeGalleryFolder(folder, lock);
  if (problem.empty()) problem = prepareGalleryFolder(folder, foreign, earlier);
  if (!problem.empty()) return problem;
  before = earlierRecord(folder);
  if (before.platform != options.platform) before.files.clear();
  return {};
}

// Each file shown, on the pool: its card in showings, its line reported in order.
void showAll(const std::vector<Job>& jobs, const Options& options, const std::string& folder,
             const ShownFiles& before, std::vector<Showing>& showings, Reporter& reporter) {
  std::vector<std::string> paths;
  for (const Job& job : jobs) paths.push_back(job.path);
  const std::vector<std::string> names = pngNames(paths);
  Progress progress;
  progress.enabled = platform::errorIsTerminal();
  progress.total = jobs.size();
  runInOrder(
      jobs.size(), poolThreads(options.jobs),
      {.work =
           [&](std::size_t i) {
             const auto known = before.files.find(jobs[i].path);
             const ShownFile* earlierFile = known == before.files.end() ? nullptr : &known->second;
             return showFile(jobs[i], names[i], options, folder, earlierFile, showings[i]);
           },
       .deliver =
           [&](Outcome& outcome) {
             progress.clear();
             reporter.add(outcome);
           },
       .tick = [&](std::size_t done) { progress.update(done); },
       .failed =
           [&](std::size_t i, const std::string& why) {
             showings[i].card.failure = why;
             showings[i].recorded = false;
             Outcome o;
             o.input = jobs[i].path;
             o.action = Action::gallery;
             return failure(o, why);
           },
       .cost =
           [&](std::size_t i) { return memoryCost(Action::gallery, jobs[i].path, false, false); }});
  progress.clear();
}

// The page of the cards shown and its record, then the earlier pictures it no longer links to
// removed; false, with the page's line reported, when it could not be written. A path that names
// no file, or a file shown already, has a report line but no card.
bool writeShown(const std::vector<Job>& jobs, std::vector<Showing>& showings,
                const Options& options, const std::string& folder, const ShownFiles& before,
                const std::vector<std::string>& earlier, Reporter& reporter) {
  std::vector<webpage::Card> shown;
  ShownFiles record{options.platform, before.serial, {}};
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].problem.empty() || !jobs[i].sameAs.empty()) continue;
    if (showings[i].recorded) record.files[jobs[i].path] = std::move(showings[i].file);
    shown.push_back(std::move(showings[i].card));
  }
  if (options.dryRun) return true;
  const std::string index = linkedFile(folder, kIndex);
  const bool hadPage = platform::kindOf(index) == platform::PathKind::file;
  if (const platform::FileError error = writeGallery(folder, shown, {options.paths}, record);
      error.failed()) {
    Outcome o;
    o.input = index;
    o.action = Action::gallery;
    reporter.add(failure(o, pageNotWrittenText(hadPage, error)));
    return false;
  }
  std::vector<std::string> links;
  for (const webpage::Card& card : shown) {
    links.insert(links.end(), {card.thumb, card.full, card.opaque});
  }
  removeUnlinked(earlier, folder, links);
  return true;
}

}  // namespace

int runGallery(const Options& options) {
  const std::string folder =
      options.outputDir.empty() ? std::string(kDefaultGalleryFolder) : options.outputDir;
  // The new pictures first, then the page in one step, and only then the old pictures it no
  // longer shows: a run that fails on the way leaves the earlier page with all its pictures.
  std::vector<std::string> earlier;
  ShownFiles before;
  platform::FolderLock lock;
  if (!options.dryRun) {
    if (const std::string problem = takeFolder(options, folder, lock, earlier, before);
        !problem.empty()) {
      return galleryRefused(options, folder, problem);
    }
  }
  const std::vector<Job> jobs = discover(options);
  std::vector<Showing> showings(jobs.size());
  Reporter reporter{options.quiet, options.json, {}};
  showAll(jobs, options, folder, before, showings, reporter);
  // Stopped: the earlier page stays, with all the pictures it links to.
  if (platform::stopRequested()) return 1;
  const bool written = writeShown(jobs, showings, options, folder, before, earlier, reporter);
  const bool durable = madeDurable();
  reporter.finish(options.dryRun, Count::conversions);
  if (written) galleryWritten(options, linkedFile(folder, kIndex));
  return reporter.tally.failed == 0 && durable ? 0 : 1;
}

}  // namespace texbatch
