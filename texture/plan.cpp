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

// In the long form on Windows, so that a path of 260 characters or more is found too.
bool isFile(const std::string& path) {
  return platform::kindOf(path) == platform::PathKind::file;
}

std::string fileName(const std::string& path) {
  return std::string(platform::fileNameOf(path));
}

// The IMG file a TGA was exported from, beside it: x.img.tga or x.tga beside x.img.wpc or
// x.img.xbx, in lower or upper case.
struct Original {
  bool pc = false;
  bool xbox = false;
  std::string pcPath;
  std::string xboxPath;
};

Original findOriginalAt(const std::string& stem) {
  Original original;
  for (const char* pcEnding : {".img.wpc", ".IMG.WPC"}) {
    if (!original.pc && isFile(stem + pcEnding)) {
      original.pc = true;
      original.pcPath = stem + pcEnding;
    }
  }
  for (const char* xboxEnding : {".img.xbx", ".IMG.XBX"}) {
    if (!original.xbox && isFile(stem + xboxEnding)) {
      original.xbox = true;
      original.xboxPath = stem + xboxEnding;
    }
  }
  return original;
}

// Beside the TGA first; with an output folder, else the file of that name in it, which the
// import is about to replace.
Original findOriginal(const std::string& input, const std::string& folder, bool intoFolder) {
  Original original = findOriginalAt(importStem(input));
  if (original.pc || original.xbox || !intoFolder) return original;
  return findOriginalAt(joinPath(folder, importStem(fileName(input))));
}

// Whether the IMG file holds a palette, by its header at the variant's offsets.
bool isPalettedImg(const std::string& path, Variant variant) {
  platform::InputFile file;
  formats::ImgHeader header{};
  if (platform::openInput(path, file).failed() || platform::readHead(file, header).failed()) {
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
  plan.output = joinPath(folder, exportFileName(fileName(input), keepExtension));
  return plan;
}

ImportPlan planImport(const std::string& input, const std::string& folder,
                      const ImportChoices& choices) {
  ImportPlan plan;
  const Original original = findOriginal(input, folder, choices.intoFolder);
  if (!choosePlatform(input, original, choices, plan)) return plan;
  plan.paletted = choosePaletted(original, choices.paletted, plan.variant);
  plan.output =
      joinPath(folder, importFileName(fileName(input), plan.variant, !choices.intoFolder));
  // What the import replaces: the file in the output folder, else the original of its
  // platform, else the other platform's.
  const bool pc = plan.variant == Variant::pc;
  if (choices.intoFolder && isFile(plan.output)) {
    plan.original = plan.output;
    plan.originalVariant = plan.variant;
  } else if (original.pc || original.xbox) {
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
  if (reduction.effect != quantize::Effect::reduced && !merged) return fitted;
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
