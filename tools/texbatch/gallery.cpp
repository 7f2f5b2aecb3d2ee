#include "tools/texbatch/gallery.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert.h"
#include "formats/png.h"
#include "platform/console.h"
#include "platform/files.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/messages.h"
#include "tools/texbatch/names.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/progress.h"
#include "tools/texbatch/report.h"
#include "webpage/page.h"
#include "webpage/thumbnail.h"

namespace texbatch {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultFolder = "gallery";
constexpr std::string_view kThumbs = "thumbs";
constexpr std::string_view kFull = "full";
constexpr std::string_view kIndex = "index.html";
constexpr uint64_t kWholeFile = std::numeric_limits<uint64_t>::max();

void addNote(webpage::Card& card, const std::string& text) {
  if (text.empty()) return;
  if (!card.note.empty()) card.note += "; ";
  card.note += text;
}

// An IMG file: the platform chosen, or the one its signature names.
bool decodeImg(std::span<const uint8_t> file, PlatformChoice choice, webpage::Card& card,
               convert::Picture& picture) {
  formats::Variant variant = formats::Variant::pc;
  if (choice == PlatformChoice::xbox) {
    variant = formats::Variant::xbox;
  } else if (choice == PlatformChoice::automatic) {
    const std::optional<formats::Variant> named = formats::detectVariant(file);
    if (!named) {
      card.failure = std::string(kNoSignatureText);
      return false;
    }
    variant = *named;
  }
  card.kind = variant == formats::Variant::pc ? "PC" : "Xbox";
  convert::DecodedImg decoded = convert::decodeImg(file, variant);
  card.sides = {decoded.picture.width, decoded.picture.height};
  if (decoded.report.result != convert::Result::converted) {
    card.failure =
        resultText(decoded.report.result, {decoded.picture.width, decoded.picture.height, 0, {}});
    return false;
  }
  for (const convert::Notice notice : decoded.report.notices) {
    if (notice != convert::Notice::notPcSignature || variant == formats::Variant::pc) {
      addNote(card, noticeText(notice));
    }
  }
  card.paletted = decoded.report.details.paletteCount != 0;
  card.palette = std::move(decoded.picture.palette);
  picture = std::move(decoded.picture);
  return true;
}

bool decodeTga(std::span<const uint8_t> file, webpage::Card& card, convert::Picture& picture) {
  card.kind = "TGA";
  convert::DecodedTga decoded = convert::decodeTga(file);
  card.sides = {decoded.info.width, decoded.info.height};
  if (file.size() < formats::kTgaHeaderSize) {
    card.failure = "not a TGA: the file is shorter than a TGA header";
    return false;
  }
  if (decoded.problem != formats::TgaProblem::none) {
    card.failure = tgaProblemText(decoded.problem, decoded.info);
    return false;
  }
  if (decoded.noMemory) {
    card.failure =
        resultText(convert::Result::noMemory, {decoded.info.width, decoded.info.height, 0, {}});
    return false;
  }
  if (decoded.extent.endsEarly)
    addNote(card, "the file ends early; the pixels it lacks are transparent black");
  if (decoded.indexOutsideMap) {
    addNote(card, "some indices have no colour map entry; those pixels are transparent black");
  }
  picture = std::move(decoded.picture);
  return true;
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The first bytes of a file, or nothing.
std::string readStart(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string start(1024, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  return start;
}

bool writeBytes(const std::string& path, std::span<const uint8_t> bytes) {
  const platform::Piece piece = platform::fromMemory(bytes);
  return !platform::writeFile(path, {&piece, 1}).failed();
}

// The thumbnail and the full-size PNG of one texture, into the gallery's folders.
bool writePictures(const convert::Picture& decoded, const std::string& folder,
                   webpage::Card& card) {
  const webpage::Sides sides{decoded.width, decoded.height};
  card.thumbSides = webpage::thumbnailSides(sides);
  if (decoded.pixels.empty()) return true;  // no pixels: a card without pictures
  std::vector<uint8_t> png;
  std::vector<uint8_t> reduced;
  const bool small = card.thumbSides == sides;
  if (!small && !webpage::reduce(sides, decoded.pixels, card.thumbSides, reduced)) {
    card.failure = "not enough memory for its thumbnail";
    return false;
  }
  const std::vector<uint8_t>& thumb = small ? decoded.pixels : reduced;
  if (!formats::encodePng(card.thumbSides.width, card.thumbSides.height, thumb, png) ||
      !writeBytes(folder + "/" + card.thumb, png)) {
    card.failure = "cannot write its thumbnail " + card.thumb;
    return false;
  }
  if (!formats::encodePng(sides.width, sides.height, decoded.pixels, png) ||
      !writeBytes(folder + "/" + card.full, png)) {
    card.failure = "cannot write its picture " + card.full;
    return false;
  }
  return true;
}

// The file names in thumbs/ and full/: the texture's own with ".png" added; one met again (from
// another folder, or differing only in case, which Windows does not tell apart) gets "~2",
// "~3" and so on before ".png".
std::vector<std::string> pngNames(const std::vector<Job>& jobs) {
  std::set<std::string> taken;
  std::vector<std::string> names;
  for (const Job& job : jobs) {
    const std::string base = toUtf8(toPath(job.path).filename());
    std::string name = base + ".png";
    for (int n = 2; !taken.insert(lowerAscii(name)).second; ++n) {
      name = base + "~" + std::to_string(n) + ".png";
    }
    names.push_back(name);
  }
  return names;
}

// A card's name: the file's path below the folder argument it was found in, or the file's own
// name when it was named itself; '/' between folders on every system.
std::string shownName(const std::string& path, const std::vector<std::string>& arguments) {
  const fs::path file = toPath(path);
  for (const std::string& argument : arguments) {
    std::error_code error;
    const fs::path folder = toPath(argument);
    if (!fs::is_directory(folder, error)) continue;
    const fs::path below = file.lexically_relative(folder);
    if (!below.empty() && *below.begin() != "..") {
      const std::u8string text = below.generic_u8string();
      return std::string(text.begin(), text.end());
    }
  }
  return toUtf8(file.filename());
}

// Reads one texture and writes its pictures; its card and report line say what happened.
Outcome showOne(const Job& job, const std::string& png, const Options& options,
                const std::string& folder, webpage::Card& card) {
  Outcome o;
  o.input = job.path;
  o.action = Action::gallery;
  o.dryRun = options.dryRun;
  card.name = shownName(job.path, options.paths);
  if (!job.problem.empty()) return failure(o, job.problem);
  card.thumb = std::string(kThumbs) + "/" + png;
  card.full = std::string(kFull) + "/" + png;
  o.output = folder + "/" + card.full;
  convert::Picture decoded;
  try {
    platform::InputFile file;
    platform::InputBytes bytes;
    if (platform::openInput(job.path, file).failed()) {
      card.failure = resultText(convert::Result::cannotOpen, {});
    } else if (platform::readInput(file, kWholeFile, false, bytes).failed()) {
      card.failure = resultText(convert::Result::noMemory, {});
    } else if (isTgaName(job.path) ? decodeTga(bytes.bytes, card, decoded)
                                   : decodeImg(bytes.bytes, options.platform, card, decoded)) {
      if (!options.dryRun) writePictures(decoded, folder, card);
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
  if (card.full.empty() || decoded.pixels.empty()) card.thumb = card.full = {};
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

int runGallery(const Options& options) {
  const std::string folder =
      options.outputDir.empty() ? std::string(kDefaultFolder) : options.outputDir;
  if (!options.dryRun) {
    if (const std::string problem = prepareFolder(folder, options.force); !problem.empty()) {
      platform::writeText(platform::Stream::error, "texbatch: " + problem + "\n");
      return 1;
    }
  }
  const std::vector<Job> jobs = discover(options);
  const std::vector<std::string> names = pngNames(jobs);
  std::vector<webpage::Card> cards(jobs.size());
  std::vector<bool> isFile(jobs.size());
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
    const std::string page = webpage::makePage(shown);
    written = writeBytes(index, {reinterpret_cast<const uint8_t*>(page.data()), page.size()});
    if (!written)
      platform::writeText(platform::Stream::error, "texbatch: cannot write " + index + "\n");
  }
  reporter.finish(options.dryRun, false);
  if (written && !options.quiet && !options.json) {
    platform::writeText(platform::Stream::out,
                        (options.dryRun ? "would write " : "gallery: ") + index + "\n");
  }
  return reporter.tally.failed == 0 && written ? 0 : 1;
}

}  // namespace texbatch
