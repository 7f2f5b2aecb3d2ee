#include "tools/texbatch/gallery.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "tools/texbatch/cost.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/messages.h"
#include "tools/texbatch/names.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/progress.h"
#include "tools/texbatch/report.h"
#include "tools/texbatch/variant.h"
#include "tools/texbatch/whole.h"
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
  const std::optional<formats::Variant> named = resolveVariant(choice, file);
  if (!named) {
    card.failure = std::string(kNoSignatureText);
    return false;
  }
  const formats::Variant variant = *named;
  card.kind = variant == formats::Variant::pc ? "PC" : "Xbox";
  card.failure = endsEarly(file.size(), convert::imgNeededBytes(file, variant));
  if (!card.failure.empty()) return false;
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
  formats::TgaHeader head{};
  std::copy_n(file.begin(), std::min(file.size(), head.size()), head.begin());
  const formats::TgaInfo info = formats::parseTgaHeader(head);
  if (file.size() >= head.size() && formats::checkTgaPicture(info) == formats::TgaProblem::none) {
    card.sides = {info.width, info.height};
    card.failure = tgaSizeEndsEarly(info, file.size());
    if (!card.failure.empty()) return false;
  }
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
  if (decoded.extent.endsEarly) {
    card.failure = tgaEndsEarly(info, decoded.extent.fileBytes, decoded.extent.neededBytes);
    return false;
  }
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

// The pictures an earlier gallery in the folder linked to, which a rerun may remove: names
// directly in its thumbs/ or full/, nothing else.
std::vector<fs::path> earlierPictures(const fs::path& dir) {
  std::ifstream in(dir / toPath(kIndex), std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<fs::path> pictures;
  if (!webpage::isGalleryPage(std::string_view(page).substr(0, 1024))) return pictures;
  for (const std::string& link : webpage::linkedPictures(page)) {
    const std::size_t slash = link.find('/');
    const std::string sub = link.substr(0, slash);
    const std::string name = slash == std::string::npos ? "" : link.substr(slash + 1);
    if ((sub != kThumbs && sub != kFull) || name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos) {
      continue;
    }
    pictures.push_back(dir / toPath(sub) / toPath(name));
  }
  return pictures;
}

// Makes the gallery's folders. An index.html, thumbs or full folder that no gallery of ours left
// there is kept unless --force; even then only index.html is replaced, and the files in thumbs/
// and full/ that the new gallery does not write stay. Returns what stopped it, or nothing.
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
    fs::create_directories(dir / toPath(sub), error);
    if (error) return "cannot make " + folder + "/" + std::string(sub) + ": " + error.message();
  }
  return {};
}

// Once the new page is in place: the earlier gallery's pictures that it no longer links to.
void removeUnlinked(const std::vector<fs::path>& earlier, const std::string& folder,
                    const std::vector<webpage::Card>& cards) {
  std::set<fs::path> linked;
  for (const webpage::Card& card : cards) {
    for (const std::string& link : {card.thumb, card.full}) {
      if (!link.empty()) linked.insert(toPath(folder) / toPath(link));
    }
  }
  for (const fs::path& picture : earlier) {
    std::error_code error;
    if (linked.count(picture) == 0) fs::remove(picture, error);
  }
}

}  // namespace

int runGallery(const Options& options) {
  const std::string folder =
      options.outputDir.empty() ? std::string(kDefaultFolder) : options.outputDir;
  // The new pictures first, then the page in one step, and only then the old pictures it no
  // longer shows: a run that fails on the way leaves the earlier page with all its pictures.
  std::vector<fs::path> earlier;
  if (!options.dryRun) {
    if (const std::string problem = prepareFolder(folder, options.force); !problem.empty()) {
      platform::writeText(platform::Stream::error, "texbatch: " + problem + "\n");
      return 1;
    }
    earlier = earlierPictures(toPath(folder));
  }
  const std::vector<Job> jobs = discover(options);
  const std::vector<std::string> names = pngNames(jobs);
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
    if (written) {
      removeUnlinked(earlier, folder, shown);
    } else {
      Outcome o;
      o.input = index;
      o.action = Action::gallery;
      reporter.add(failure(o, "cannot write the page; an earlier one is kept as it was"));
    }
  }
  reporter.finish(options.dryRun, Count::pictures);
  if (written && !options.quiet && !options.json) {
    platform::writeText(platform::Stream::out,
                        (options.dryRun ? "would write " : "gallery: ") + index + "\n");
  }
  return reporter.tally.failed == 0 ? 0 : 1;
}

}  // namespace texbatch
