#include "tools/texbatch/gallery.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/messages.h"
#include "tools/texbatch/names.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/pictures.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/progress.h"
#include "tools/texbatch/report.h"
#include "tools/texbatch/texture.h"
#include "webpage/page.h"

namespace texbatch {
namespace {

namespace fs = std::filesystem;

// The first bytes of a file, or nothing.
std::string readStart(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string start(1024, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  return start;
}

// Where a card's file was found: the folder argument it lies below, and its path below it
// ('/' between folders on every system); for a file named itself, no folder and its own name.
void placeCard(const std::string& path, const std::vector<std::string>& arguments,
               webpage::Card& card) {
  const fs::path file = toPath(path);
  for (const std::string& argument : arguments) {
    std::error_code error;
    const fs::path folder = toPath(argument);
    if (!fs::is_directory(folder, error)) continue;
    const fs::path below = file.lexically_relative(folder);
    if (!below.empty() && *below.begin() != "..") {
      const std::u8string text = below.generic_u8string();
      card.name = std::string(text.begin(), text.end());
      card.from = argument;
      return;
    }
  }
  card.name = toUtf8(file.filename());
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
  card.thumb = std::string(kThumbs) + "/" + png;
  card.full = std::string(kFull) + "/" + png;
  o.output = folder + "/" + card.full;
  bool pixels = false;
  try {
    const FileBytes bytes = readWholeFile(job.path);
    if (!bytes.failure.empty()) {
      card.failure = bytes.failure;
    } else {
      card.fileSize = bytes.input.bytes.size();
      const Texture texture =
          decodeTexture(bytes.input.bytes, isTgaName(job.path), options.platform);
      describeTexture(texture, card);
      pixels = !texture.pixels.empty();
      if (card.failure.empty() && !options.dryRun) {
        card.failure = writePictures(texture.sides, texture.pixels, folder, card.thumb, card.full,
                                     card.thumbSides);
      }
    }
  } catch (const std::exception&) {
    card.failure = resultText(
        convert::Result::noMemory,
        {static_cast<int>(card.sides.width), static_cast<int>(card.sides.height), 0, {}});
  }
  if (card.kind != "TGA" && !card.kind.empty()) {
    o.variant = card.kind == "PC" ? formats::Variant::pc : formats::Variant::xbox;
  }
  o.width = card.sides.width;
  o.height = card.sides.height;
  o.paletted = card.paletted;
  o.paletteCount = static_cast<int>(card.palette.size() / 4);
  if (!card.failure.empty()) return failure(o, card.failure);
  if (card.full.empty() || !pixels) card.thumb = card.full = {};
  o.result = Result::converted;
  o.message = card.note;
  return o;
}

// Clears the pictures of an earlier gallery; an index.html, thumbs or full folder that no gallery
// of ours left there is kept unless --force. Returns what stopped it, or nothing.
std::string prepareFolder(const std::string& folder, bool force) {
  const fs::path dir = toPath(folder);
  std::error_code error;
  if (fs::exists(dir, error) && !fs::is_directory(dir, error)) return folder + " is not a folder";
  const bool ours = webpage::isGalleryPage(readStart(dir / toPath(kIndex)));
  for (const std::string_view name : {kIndex, kThumbs, kFull}) {
    if (fs::exists(dir / toPath(name), error) && !ours && !force) {
      return folder + " holds " + std::string(name) +
             " but no gallery made by texbatch (use --force to replace it)";
    }
  }
  for (const std::string_view sub : {kThumbs, kFull}) {
    fs::remove_all(dir / toPath(sub), error);
    if (error) return "cannot clear " + folder + "/" + std::string(sub) + ": " + error.message();
    fs::create_directories(dir / toPath(sub), error);
    if (error) return "cannot make " + folder + "/" + std::string(sub) + ": " + error.message();
  }
  return {};
}

}  // namespace

std::string prepareGalleryFolder(const std::string& folder, bool force) {
  return prepareFolder(folder, force);
}

int runGallery(const Options& options) {
  const std::string folder =
      options.outputDir.empty() ? std::string(kDefaultGalleryFolder) : options.outputDir;
  if (!options.dryRun) {
    if (const std::string problem = prepareFolder(folder, options.force); !problem.empty()) {
      return galleryRefused(options, folder, problem);
    }
  }
  const std::vector<Job> jobs = discover(options);
  std::vector<std::string> paths;
  for (const Job& job : jobs) paths.push_back(job.path);
  const std::vector<std::string> names = pngNames(paths);
  std::vector<webpage::Card> cards(jobs.size());
  const unsigned threads = options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();

  Reporter reporter{options.quiet, options.json, {}};
  Progress progress;
  progress.enabled = platform::errorIsTerminal();
  progress.total = jobs.size();
  runInOrder(jobs.size(), threads,
             {[&](std::size_t i) { return showOne(jobs[i], names[i], options, folder, cards[i]); },
              [&](Outcome& outcome) {
                progress.clear();
                reporter.add(outcome);
              },
              [&](std::size_t done) { progress.update(done); }});
  progress.clear();

  // A path that names no file gets a report line, not a card.
  std::vector<webpage::Card> shown;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].problem.empty()) shown.push_back(std::move(cards[i]));
  }
  const std::string index = folder + "/" + std::string(kIndex);
  bool written = true;
  if (!options.dryRun) {
    const std::string page = webpage::makePage(shown, {options.paths});
    written = writeBytes(index, {reinterpret_cast<const uint8_t*>(page.data()), page.size()});
  }
  reporter.finish(options.dryRun, false);
  galleryWritten(options, index, written);
  return reporter.tally.failed == 0 && written ? 0 : 1;
}

}  // namespace texbatch
