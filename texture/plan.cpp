#include "texture/plan.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "formats/img.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/utf8_paths.h"
#include "quantize/quantize.h"
#include "texture/decode.h"
#include "texture/names.h"
#include "texture/words.h"

namespace texture {
namespace {

namespace fs = std::filesystem;
using platform::toPath;
using platform::toUtf8;

std::string fileName(const std::string& path) {
  return toUtf8(toPath(path).filename());
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view name) {
  std::string form(name);
  std::transform(form.begin(), form.end(), form.begin(), lowerAscii);
  return form;
}

using Listing = std::vector<std::pair<std::string, std::string>>;

Listing listingOf(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  Listing names;
  if (platform::listFolder(folder, entries).failed()) return names;
  for (platform::FolderEntry& entry : entries) {
    if (entry.file) names.emplace_back(lowered(entry.name), std::move(entry.name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The files in folder whose names are name but for ASCII case, as they are on the disk.
std::vector<std::string> namesNoCase(const std::string& folder, std::string_view name,
                                     FolderNames* known) {
  Listing own;
  const Listing* names = &own;
  if (known != nullptr) {
    const std::lock_guard<std::mutex> hold(known->lock);
    auto found = known->listed.find(folder);
    if (found == known->listed.end())
      found = known->listed.emplace(folder, listingOf(folder)).first;
    names = &found->second;
  } else {
    own = listingOf(folder);
  }
  const std::string form = lowered(name);
  std::vector<std::string> same;
  const auto first =
      std::lower_bound(names->begin(), names->end(), std::pair<std::string, std::string>(form, {}));
  for (auto at = first; at != names->end() && at->first == form; ++at) same.push_back(at->second);
  return same;
}

// The path's folder, "." for a bare name.
fs::path folderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The names in folder, as the paths a report shows: "a and b", "a, b and c".
std::string pathsOf(const fs::path& folder, bool bare, const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
    text += toUtf8(bare ? toPath(names[i]) : folder / toPath(names[i]));
  }
  return text;
}

// The IMG files a TGA was exported from, found case-blind beside a stem (x for x.img.tga or
// x.tga): x.img.wpc, x.img.xbx. clash: two files of one ending that differ only in case.
struct Original {
  bool pc = false;
  bool xbox = false;
  fs::path pcPath;
  fs::path xboxPath;
  std::string clash;
};

Original findOriginalAt(const std::string& stem, FolderNames* known) {
  Original original;
  const fs::path path = toPath(stem);
  const fs::path folder = folderOf(path);
  const bool bare = !path.has_parent_path();
  const std::string base = toUtf8(path.filename());
  for (const bool pc : {true, false}) {
    const std::vector<std::string> found =
        namesNoCase(toUtf8(folder), base + (pc ? ".img.wpc" : ".img.xbx"), known);
    if (found.empty()) continue;
    if (found.size() > 1 && original.clash.empty()) original.clash = pathsOf(folder, bare, found);
    (pc ? original.pc : original.xbox) = true;
    (pc ? original.pcPath : original.xboxPath) =
        bare ? toPath(found[0]) : folder / toPath(found[0]);
  }
  return original;
}

// Beside the TGA first; with an output folder, else the file of that name in it, which the
// import is about to replace.
Original findOriginal(const std::string& input, const std::string& folder, bool intoFolder,
                      FolderNames* known) {
  Original original = findOriginalAt(importStem(input), known);
  if (original.pc || original.xbox || !intoFolder) return original;
  const fs::path name = toPath(importStem(fileName(input)));
  return findOriginalAt(toUtf8(toPath(folder) / name), known);
}

// Whether the IMG file holds a palette, by its header at the variant's offsets.
bool isPalettedImg(const fs::path& path, Variant variant) {
  platform::InputFile file;
  formats::ImgHeader header{};
  if (platform::openInput(toUtf8(path), file).failed() ||
      platform::readHead(file, header).failed()) {
    return false;
  }
  return formats::parseImgHeader(header, variant).paletteBytes / 4 != 0;
}

// The platform of the import: chosen, kept in the TGA's name, or its original's.
bool choosePlatform(const std::string& input, const Original& original,
                    const ImportChoices& choices, ImportPlan& plan) {
  const std::optional<Variant> named = tgaNameVariant(input);
  if (choices.platform == PlatformChoice::pc) {
    plan.variant = Variant::pc;
  } else if (choices.platform == PlatformChoice::xbox) {
    plan.variant = Variant::xbox;
  } else if (named) {
    plan.variant = *named;
  } else if (original.pc || original.xbox) {
    if (!original.clash.empty()) {
      plan.problem = {.why = Why::originalsInCase, .name = original.clash};
      return false;
    }
    if (original.pc && original.xbox) {
      plan.problem = {.why = Why::twoOriginals, .name = fileName(importStem(input))};
      return false;
    }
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
                      const std::string& folder, PlatformChoice platform, bool keepExtension) {
  ExportPlan plan;
  formats::ImgHeader header{};
  std::copy_n(head.begin(), std::min(head.size(), header.size()), header.begin());
  // Read as PC, an Xbox file's fields are other numbers: say what the file is instead.
  if (platform == PlatformChoice::pc && !formats::hasPcSignature(header) &&
      formats::hasXboxSignature(header)) {
    plan.problem.why = Why::xboxReadAsPc;
    return plan;
  }
  const std::optional<Variant> variant = resolveVariant(platform, header);
  if (!variant) {
    plan.problem.why = Why::noSignature;
    return plan;
  }
  plan.variant = *variant;
  plan.output = toUtf8(toPath(folder) / toPath(exportFileName(fileName(input), keepExtension)));
  return plan;
}

ImportPlan planImport(const std::string& input, const std::string& folder,
                      const ImportChoices& choices) {
  ImportPlan plan;
  const Original original = findOriginal(input, folder, choices.intoFolder, choices.names);
  if (!choosePlatform(input, original, choices, plan)) return plan;
  plan.paletted = choosePaletted(original, choices.paletted, plan.variant);
  plan.output = toUtf8(toPath(folder) /
                       toPath(importFileName(fileName(input), plan.variant, !choices.intoFolder)));
  // What the import replaces: the file in the output folder (under its own name, whatever its
  // case), else the original of its platform, else the other platform's.
  const bool pc = plan.variant == Variant::pc;
  const fs::path outputFolder = folderOf(toPath(plan.output));
  std::vector<std::string> there;
  if (choices.intoFolder) {
    there = namesNoCase(toUtf8(outputFolder), fileName(plan.output), choices.names);
  }
  if (there.size() > 1) {
    plan.problem = {.why = Why::originalsInCase, .name = pathsOf(outputFolder, false, there)};
    return plan;
  }
  if (!there.empty()) {
    plan.output = toUtf8(outputFolder / toPath(there[0]));
    plan.original = plan.output;
    plan.originalVariant = plan.variant;
  } else if (original.pc || original.xbox) {
    const bool samePlatform = pc ? original.pc : original.xbox;
    const bool originalPc = samePlatform ? pc : original.pc;
    plan.original = toUtf8(originalPc ? original.pcPath : original.xboxPath);
    plan.originalVariant = originalPc ? Variant::pc : Variant::xbox;
  }
  return plan;
}

Fitted fitPalette(const convert::Picture& picture, bool dither) {
  Fitted fitted;
  quantize::Reduction reduction =
      quantize::reduceColors(picture.pixels, picture.width, picture.height, {dither});
  const bool merged = reduction.outcome == quantize::Outcome::transparentMerged;
  if (reduction.outcome != quantize::Outcome::reduced && !merged) return fitted;
  fitted.reduced = true;
  fitted.colorsBefore = reduction.colorsBefore;
  fitted.colorsAfter = reduction.colorsAfter;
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
  if (mapped.outcome != quantize::Outcome::reduced) return fitted;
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
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    const bool fresh = colors
                           .insert(uint32_t{pixels[i]} | uint32_t{pixels[i + 1]} << 8 |
                                   uint32_t{pixels[i + 2]} << 16 | uint32_t{pixels[i + 3]} << 24)
                           .second;
    if (fresh && pixels[i + 3] == 0) ++transparent;
  }
  facts.colors = static_cast<int>(colors.size());
  facts.transparentColors = transparent;
  return refusal(convert::Result::tooManyColors, std::move(facts));
}

}  // namespace texture
