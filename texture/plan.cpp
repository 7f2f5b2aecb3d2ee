/*
 * Plans what an export or import writes and fits pictures to palettes. An import is planned in a
 * fixed order: the originals are found first, the platform is chosen with their help, and the
 * palette, the output name and the file to compare with follow from that platform. A step that
 * cannot decide sets the plan's problem and ends the planning, so a caller has to check the
 * problem before using the other fields. Imports planned together can share one FolderNames, which
 * keeps each folder's listing under a lock. The palette functions at the end stand apart from
 * planning and report through their own results.
 */
#include "texture/plan.h"

#include <algorithm>
#include <unordered_set>

#include "formats/img.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/pathnames.h"
#include "quantize/quantize.h"
#include "texture/decode.h"
#include "texture/names.h"
#include "texture/words.h"

namespace texture {
namespace {

using platform::joinPath;

std::string fileName(const std::string& path) {
  return std::string(platform::fileNameOf(path));
}

using Listing = std::vector<std::pair<std::string, std::string>>;

Listing listingOf(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  Listing names;
  // An empty folder is the current one, which has to be listed as "."; a folder that cannot be
  // listed counts as one without files, so planning goes on as if no original lay there.
  if (platform::listFolder(folder.empty() ? "." : folder, entries).failed()) return names;
  for (platform::FolderEntry& entry : entries) {
    // std::move is only a cast here: the name is moved when the pair is built inside emplace_back,
    // after lowerAscii has made its copy.
    if (entry.file) names.emplace_back(lowerAscii(entry.name), std::move(entry.name));
  }
  // The search in pathsNoCase needs this order. Names of one lowered form are ordered by their own
  // spelling, so the first match does not depend on the order in which the system lists them.
  std::sort(names.begin(), names.end());
  return names;
}

// The files in folder whose names are name but for ASCII case, as their paths ("" for a bare
// name's folder: the paths are then bare too).
std::vector<std::string> pathsNoCase(const std::string& folder, std::string_view name,
                                     FolderNames* known) {
  Listing own;
  const Listing* names = &own;
  if (known != nullptr) {
    // Held through the listing too, so that two threads cannot both list a new folder; the others
    // wait meanwhile. A stored listing is not refreshed here, so files written after the first
    // look are not seen.
    const std::lock_guard<std::mutex> hold(known->lock);
    auto found = known->listed.find(folder);
    if (found == known->listed.end())
      found = known->listed.emplace(folder, listingOf(folder)).first;
    // Used after the lock is released: adding other folders to a std::map leaves its existing
    // entries where they are, and this code does not change a listing once stored.
    names = &found->second;
  } else {
    own = listingOf(folder);
  }
  const std::string form = lowerAscii(name);
  std::vector<std::string> same;
  // An empty second string sorts before any real name, so the search lands on the first entry of
  // this form and the loop below meets all its spellings in a row.
  const auto first =
      std::lower_bound(names->begin(), names->end(), std::pair<std::string, std::string>(form, {}));
  for (auto at = first; at != names->end() && at->first == form; ++at) {
    same.push_back(joinPath(folder, at->second));
  }
  return same;
}

// "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& paths) {
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // For three paths the separators are nothing, ", " and " and "; for two, nothing and " and ".
    text += i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ";
    text += paths[i];
  }
  return text;
}

// The IMG files a picture was exported from, found case-blind beside a stem (x for x.img.tga,
// x.img.png or x.tga): x.img.wpc, x.img.xbx. clash: two files of one ending that differ only
// in case.
struct Original {
  bool pc = false;
  bool xbox = false;
  std::string pcPath;
  std::string xboxPath;
  std::string clash;
};

Original findOriginalAt(const std::string& stem, FolderNames* known) {
  Original original;
  const std::string folder(platform::folderOf(stem));
  const std::string base(platform::fileNameOf(stem));
  for (const bool pc : {true, false}) {
    const std::vector<std::string> found =
        pathsNoCase(folder, base + (pc ? ".img.wpc" : ".img.xbx"), known);
    if (found.empty()) continue;
    // One clash is kept, the PC one if both endings have one. The path is still filled in from the
    // first match, since a clash stops only an import that has to learn its platform from the
    // originals.
    if (found.size() > 1 && original.clash.empty()) original.clash = listed(found);
    (pc ? original.pc : original.xbox) = true;
    (pc ? original.pcPath : original.xboxPath) = found[0];
  }
  return original;
}

// Beside the TGA first; with an output folder, else the file of that name in it, which the
// import is about to replace.
Original findOriginal(const std::string& input, const std::string& folder, bool intoFolder,
                      FolderNames* known) {
  Original original = findOriginalAt(importStem(input), known);
  // One original of either platform beside the input is enough to keep the output folder from
  // being searched, even when the import turns out to be for the other platform.
  if (original.pc || original.xbox || !intoFolder) return original;
  return findOriginalAt(joinPath(folder, importStem(fileName(input))), known);
}

// Whether the IMG file holds a palette, by its header at the variant's offsets.
bool isPalettedImg(const std::string& path, Variant variant) {
  platform::InputFile file;
  formats::ImgHeader header{};
  // A file that cannot be opened or whose header cannot be read counts as unpaletted; planning
  // does not fail for it.
  if (platform::openInput(path, file).failed() || platform::readHead(file, header).failed()) {
    return false;
  }
  // Palette entries take 4 bytes, so a size of 1 to 3 bytes holds no entry and counts as no
  // palette.
  return formats::parseImgHeader(header, variant).paletteBytes / 4 != 0;
}

// The platform of the import: chosen, kept in the TGA's name, or its original's.
bool choosePlatform(const std::string& input, const Original& original,
                    const ImportChoices& choices, ImportPlan& plan) {
  // A chosen platform goes before the one in the name: sky.img.xbx.tga with PC chosen is planned
  // for PC. In both cases the originals are not consulted, so neither a clash nor a pair of
  // originals is a problem here.
  const std::optional<Variant> named = pictureNameVariant(input);
  if (choices.platform == PlatformChoice::pc) {
    plan.variant = Variant::pc;
  } else if (choices.platform == PlatformChoice::xbox) {
    plan.variant = Variant::xbox;
  } else if (named) {
    plan.variant = *named;
  } else if (original.pc || original.xbox) {
    // Tested before the pair, so that when both platforms are present and one ending has two
    // spellings, the message names the files that clash.
    if (!original.clash.empty()) {
      plan.problem = {.why = Why::originalsInCase, .name = original.clash};
      return false;
    }
    if (original.pc && original.xbox) {
      plan.problem = {.why = Why::twoOriginals, .name = fileName(importStem(input))};
      return false;
    }
    // Exactly one of the two is set by now, so testing one flag settles it.
    plan.variant = original.pc ? Variant::pc : Variant::xbox;
  } else {
    plan.problem = {.why = Why::noOriginal, .name = fileName(importStem(input))};
    return false;
  }
  return true;
}

// Paletted as chosen, else as the original of the chosen platform is, else the other one: the
// same texture either way.
bool choosePaletted(const Original& original, PaletteChoice choice, Variant variant) {
  if (choice != PaletteChoice::automatic) return choice == PaletteChoice::yes;
  const bool pcFirst = variant == Variant::pc;
  // The header has to be read as the platform the file belongs to, not the one being written: an
  // Xbox import with only a PC original reads that file as PC.
  if (pcFirst ? original.pc : original.xbox) {
    return isPalettedImg(pcFirst ? original.pcPath : original.xboxPath, variant);
  }
  if (original.pc || original.xbox) {
    return isPalettedImg(original.pc ? original.pcPath : original.xboxPath,
                         original.pc ? Variant::pc : Variant::xbox);
  }
  return false;
}

}  // namespace

ExportPlan planExport(const std::string& input, std::span<const uint8_t> head,
                      const std::string& folder, PlatformChoice platform, bool keepExtension,
                      PictureFormat format) {
  ExportPlan plan;
  const formats::ImgHeader header = formats::imgHeaderOf(head);
  // Read as PC, an Xbox file's fields are other numbers: say what the file is instead.
  if (platform == PlatformChoice::pc && !formats::hasPcSignature(header) &&
      formats::hasXboxSignature(header)) {
    plan.problem.why = Why::xboxReadAsPc;
    return plan;
  }
  // Empty when neither the choice nor the header settles the platform; the plan then has no output
  // path.
  const std::optional<Variant> variant = resolveVariant(platform, header);
  if (!variant) {
    plan.problem.why = Why::noSignature;
    return plan;
  }
  plan.variant = *variant;
  plan.output = joinPath(folder, exportFileName(fileName(input), keepExtension, format));
  return plan;
}

ImportPlan planImport(const std::string& input, const std::string& folder,
                      const ImportChoices& choices) {
  ImportPlan plan;
  const Original original = findOriginal(input, folder, choices.intoFolder, choices.names);
  if (!choosePlatform(input, original, choices, plan)) return plan;
  plan.paletted = choosePaletted(original, choices.paletted, plan.variant);
  const std::string name = importFileName(fileName(input), plan.variant, !choices.intoFolder);
  plan.output = joinPath(folder, name);
  // What the import replaces: the file in the output folder (under its own name, whatever its
  // case), else the original of its platform, else the other platform's.
  const bool pc = plan.variant == Variant::pc;
  std::vector<std::string> there;
  // Only an output folder is searched for a file under the final name; beside the input, the .im2
  // name keeps the original from being replaced.
  if (choices.intoFolder) there = pathsNoCase(folder, name, choices.names);
  if (there.size() > 1) {
    plan.problem = {.why = Why::originalsInCase, .name = listed(there)};
    return plan;
  }
  if (!there.empty()) {
    // Takes the spelling found on disk: if the folder holds SKY.IMG.WPC, the plan for sky.img.wpc
    // writes to that path, so a case-sensitive file system does not end up with both.
    plan.output = there[0];
    plan.original = plan.output;
    plan.originalVariant = plan.variant;
  } else if (original.pc || original.xbox) {
    // For an Xbox import with only a PC original, samePlatform is false and originalPc becomes
    // true, so the PC file is taken with the PC variant. With both originals, the import's own
    // platform wins.
    const bool samePlatform = pc ? original.pc : original.xbox;
    const bool originalPc = samePlatform ? pc : original.pc;
    plan.original = originalPc ? original.pcPath : original.xboxPath;
    plan.originalVariant = originalPc ? Variant::pc : Variant::xbox;
  }
  return plan;
}

Fitted fitPalette(const convert::Picture& picture, bool dither) {
  Fitted fitted;
  quantize::Reduction reduction =
      quantize::reduceColors(picture.pixels, picture.width, picture.height, {dither});
  const bool merged = reduction.effect == quantize::Effect::transparentMerged;
  // Any other effect returns the empty result, whose reduced is false; the caller has to look at
  // that before using the picture.
  if (reduction.effect != quantize::Effect::reduced && !merged) return fitted;
  fitted.reduced = true;
  fitted.colorsBefore = reduction.colorsBefore;
  fitted.colorsAfter = reduction.colorsAfter;
  // A merge of hidden colours alone leaves rmse unset, which tells it apart from a measured error
  // of 0.
  if (!merged) fitted.rmse = reduction.rmse;
  fitted.transparentColorsMerged = reduction.transparentColorsMerged;
  fitted.picture = {picture.width, picture.height, std::move(reduction.pixels), {}};
  return fitted;
}

PaletteSource paletteOf(const std::string& path) {
  PaletteSource source;
  const FileBytes file = readWholeFile(path);
  if (file.failed()) {
    source.failure = "cannot read the palette's file " + path +
                     (file.error.failed() ? ": " + faultText(file.error) : "");
    return source;
  }
  // Decoded as an IMG file whatever its name, with the platform left to be detected. On each path
  // exactly one of palette and failure is filled.
  const Decoded decoded = decodeFile(file.input.bytes, InputKind::img, PlatformChoice::automatic);
  if (decoded.failed()) {
    source.failure = "cannot take the palette of " + path + ": " + problemText(decoded.problem);
  } else if (!decoded.paletted || decoded.palette.empty()) {
    source.failure = path + " has no palette to take (it is unpaletted)";
  } else {
    source.palette = decoded.palette;
  }
  return source;
}

Fitted fitToPalette(const convert::Picture& picture, std::span<const uint8_t> palette,
                    bool dither) {
  Fitted fitted;
  quantize::Reduction mapped =
      quantize::mapToPalette(picture.pixels, picture.width, picture.height, palette, {dither});
  // Unlike fitPalette, only the reduced effect counts as success here, and rmse is then always
  // set.
  if (mapped.effect != quantize::Effect::reduced) return fitted;
  fitted.reduced = true;
  fitted.colorsBefore = mapped.colorsBefore;
  fitted.colorsAfter = mapped.colorsAfter;
  fitted.rmse = mapped.rmse;
  fitted.picture = {picture.width, picture.height, std::move(mapped.pixels), {}};
  return fitted;
}

Problem tooManyColors(std::span<const uint8_t> pixels, Facts facts) {
  std::unordered_set<uint32_t> colors;
  int transparent = 0;
  // Written as a sum because size() - 4 would wrap around for an empty picture; 1 to 3 stray bytes
  // at the end are ignored.
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    // All four bytes make up the key, so hidden colours that differ only under zero alpha count
    // separately. The bytes 1, 2, 3, 0 give 0x00030201.
    const bool fresh = colors
                           .insert(uint32_t{pixels[i]} | uint32_t{pixels[i + 1]} << 8 |
                                   uint32_t{pixels[i + 2]} << 16 | uint32_t{pixels[i + 3]} << 24)
                           .second;
    // Counts colours, not pixels: two pixels 1, 2, 3, 0 and one 1, 2, 3, 255 give 2 colours, 1 of
    // them transparent.
    if (fresh && pixels[i + 3] == 0) ++transparent;
  }
  facts.colors = static_cast<int>(colors.size());
  facts.transparentColors = transparent;
  return refusal(convert::Result::tooManyColors, std::move(facts));
}

}  // namespace texture
