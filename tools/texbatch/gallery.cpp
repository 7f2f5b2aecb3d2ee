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

// Reads one texture and writes its pictures; its card and report line say what happened.
Outcome showOne(const Job& job, const std::string& png, const Options& options,
                const std::string& folder, webpage::Card& card) {
  Outcome o;
  o.input = job.path;
  o.action = Action::gallery;
  o.dryRun = options.dryRun;
  placeCard(job.path, options.paths, card);
  if (!job.problem.empty()) return failure(o, job.problem);
  if (!job.sameAs.empty()) {
    o.result = Result::skipped;
    o.message = texture::sameFileText(job.sameAs);
    return o;
  }
  card.thumb = std::string(kThumbs) + "/" + png;
  card.full = std::string(kFull) + "/" + png;
  card.opaque = std::string(kOpaque) + "/" + png;
  o.output = linkedFile(folder, card.full);
  bool pixels = false;
  try {
    const texture::FileBytes bytes = texture::readWholeFile(job.path);
    if (bytes.failed()) {
      card.failure = texture::resultText(bytes.result, {});
    } else {
      card.fileSize = bytes.input.bytes.size();
      const texture::Decoded decoded =
          texture::decodeFile(bytes.input.bytes, texture::kindToRead(job.path), options.platform);
      describeTexture(decoded, card);
      o.variant = decoded.variant;
      pixels = !decoded.pixels.empty();
      if (card.failure.empty() && !options.dryRun) {
        card.failure = writePictures(decoded.sides, decoded.pixels, folder, card);
      } else {
        countCardColors(decoded, card);
      }
    }
  } catch (const std::exception&) {
    card.failure = texture::resultText(
        convert::Result::noMemory,
        {static_cast<int>(card.sides.width), static_cast<int>(card.sides.height), 0, {}});
  }
  o.width = card.sides.width;
  o.height = card.sides.height;
  o.paletted = card.paletted;
  o.paletteCount = static_cast<int>(card.palette.size() / 4);
  if (!card.failure.empty()) return failure(o, card.failure);
  if (card.full.empty() || !pixels) card.thumb = card.full = card.opaque = {};
  o.result = Result::converted;
  o.message = card.note;
  return o;
}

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
// left there is kept unless --force; even then only index.html is replaced, and the files in
// the picture folders that the new gallery does not write stay. Returns what stopped it, or
// nothing.
std::string prepareFolder(const std::string& folder, bool force) {
  const platform::PathKind kind = platform::kindOf(folder);
  if (kind != platform::PathKind::none && kind != platform::PathKind::folder) {
    return folder + " is not a folder";
  }
  const bool ours = webpage::isGalleryPage(readStart(linkedFile(folder, kIndex)));
  for (const std::string_view name : {kIndex, kThumbs, kFull, kOpaque}) {
    if (platform::kindOf(linkedFile(folder, name)) != platform::PathKind::none && !ours && !force) {
      return folder + " holds " + std::string(name) +
             " but no gallery made by texbatch (use --force to replace it)";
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
    if (!platform::makeFolders(path)) return "cannot make " + path;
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

std::string prepareGalleryFolder(const std::string& folder, bool force,
                                 std::vector<std::string>& earlier) {
  std::string problem = prepareFolder(folder, force);
  if (problem.empty()) earlier = earlierPictures(folder);
  return problem;
}

int runGallery(const Options& options) {
  const std::string folder =
      options.outputDir.empty() ? std::string(kDefaultGalleryFolder) : options.outputDir;
  // The new pictures first, then the page in one step, and only then the old pictures it no
  // longer shows: a run that fails on the way leaves the earlier page with all its pictures.
  std::vector<std::string> earlier;
  if (!options.dryRun) {
    if (const std::string problem = prepareGalleryFolder(folder, options.force, earlier);
        !problem.empty()) {
      return galleryRefused(options, folder, problem);
    }
  }
  const std::vector<Job> jobs = discover(options);
  std::vector<std::string> paths;
  for (const Job& job : jobs) paths.push_back(job.path);
  const std::vector<std::string> names = pngNames(paths);
  std::vector<webpage::Card> cards(jobs.size());
  const unsigned threads = poolThreads(options.jobs);

  Reporter reporter{options.quiet, options.json, {}};
  Progress progress;
  progress.enabled = platform::errorIsTerminal();
  progress.total = jobs.size();
  runInOrder(
      jobs.size(), threads,
      {.work = [&](std::size_t i) { return showOne(jobs[i], names[i], options, folder, cards[i]); },
       .deliver =
           [&](Outcome& outcome) {
             progress.clear();
             reporter.add(outcome);
           },
       .tick = [&](std::size_t done) { progress.update(done); },
       .failed =
           [&](std::size_t i, const std::string& why) {
             cards[i].failure = why;
             Outcome o;
             o.input = jobs[i].path;
             o.action = Action::gallery;
             return failure(o, why);
           },
       .cost =
           [&](std::size_t i) { return memoryCost(Action::gallery, jobs[i].path, false, false); }});
  progress.clear();
  // Stopped: the earlier page stays, with all the pictures it links to.
  if (platform::stopRequested()) return 1;

  // A path that names no file, or a file shown already, gets a report line, not a card.
  std::vector<webpage::Card> shown;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].problem.empty() && jobs[i].sameAs.empty()) shown.push_back(std::move(cards[i]));
  }
  const std::string index = linkedFile(folder, kIndex);
  bool written = true;
  if (!options.dryRun) {
    const std::string page = webpage::makePage(shown, {options.paths});
    written = writeBytes(index, {reinterpret_cast<const uint8_t*>(page.data()), page.size()});
    if (written) {
      std::vector<std::string> links;
      for (const webpage::Card& card : shown) {
        links.insert(links.end(), {card.thumb, card.full, card.opaque});
      }
      removeUnlinked(earlier, folder, links);
    } else {
      Outcome o;
      o.input = index;
      o.action = Action::gallery;
      reporter.add(failure(o, "cannot write the page; an earlier one is kept as it was"));
    }
  }
  reporter.finish(options.dryRun, Count::pictures);
  if (written) galleryWritten(options, index);
  return reporter.tally.failed == 0 ? 0 : 1;
}

}  // namespace texbatch
