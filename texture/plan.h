// The import plan: what an export or an import of one file writes, decided from names and
// headers before any pixel is read (the platform and the palette taken from the original an
// import replaces), and how a picture of too many colours is made to fit a palette.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "texture/kinds.h"
#include "texture/problem.h"

namespace texture {

struct ExportPlan {
  Variant variant = Variant::pc;
  std::string output;
  Problem problem;  // xboxReadAsPc, noSignature: nothing is exported
};

// An IMG file at input, whose first bytes are head, exported into folder: the platform chosen
// or its signature's, and texout's name for its picture (keepExtension, -k: x.img.wpc.tga; a
// PNG's ends in .png).
ExportPlan planExport(const std::string& input, std::span<const uint8_t> head,
                      const std::string& folder, PlatformChoice platform, bool keepExtension,
                      PictureFormat format = PictureFormat::tga);

// The files in the folders an import looks for originals in, each folder listed once, for a
// batch that plans many imports from the same folders. Safe on many threads.
struct FolderNames {
  std::mutex lock;
  // By folder: its files' names, each beside its form in ASCII lower case, sorted by that form.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> listed;
};

struct ImportChoices {
  PlatformChoice platform = PlatformChoice::automatic;
  PaletteChoice paletted = PaletteChoice::automatic;
  // Into an output folder (-o), whose file of the game's own name the import replaces; else
  // beside the TGA under texin's name.
  bool intoFolder = false;
  FolderNames* names = nullptr;  // when given, the folders are listed once for all imports
};

struct ImportPlan {
  Variant variant = Variant::pc;
  bool paletted = false;  // paletted output
  std::string output;
  // The IMG file the import replaces or was exported from, if any, and its platform: what the
  // replacement warnings hold the picture against (warnings.h).
  std::string original;
  Variant originalVariant = Variant::pc;
  Problem problem;  // noOriginal, twoOriginals: nothing is imported
};

// A TGA or PNG at input imported into folder. Its platform: the one chosen, else the one its
// name keeps (x.img.wpc.tga, x.img.wpc.png), else its original's: x.img.wpc or x.img.xbx beside
// it, or with an output folder the file there that it replaces. Paletted as chosen, else as the
// original is.
// Originals are found without regard to ASCII case, as the game, which runs on Windows, finds
// them (a mod's SKY.IMG.WPC is its sky.img.wpc), and an import into an output folder replaces
// the original there under that file's own name; two that differ only in case are a clash.
ImportPlan planImport(const std::string& input, const std::string& folder,
                      const ImportChoices& choices);

// A picture of more colours than a palette holds, reduced to 256 as --quantize reduces it (with
// dither, error diffusion), and the figures of the reduction.
struct Fitted {
  bool reduced = false;  // false: it cannot be reduced (see tooManyColors)
  convert::Picture picture;
  uint64_t colorsBefore = 0;
  uint64_t colorsAfter = 0;
  // RGBA, 0-255; none where nothing visible changed (only the hidden colours were made one)
  std::optional<double> rmse;
  // Of colorsBefore, the colours under full transparency that were given one; 0: none merged.
  uint64_t transparentColorsMerged = 0;
};
Fitted fitPalette(const convert::Picture& picture, bool dither);

// The palette of an IMG file, for --palette-from: its entries in order (4 bytes each), or why
// there is none to take (the file cannot be read, is no IMG file, or is unpaletted).
struct PaletteSource {
  std::vector<uint8_t> palette;
  std::string failure;  // empty when the palette was read
};
PaletteSource paletteOf(const std::string& path);

// A picture mapped onto a palette as it is (--palette-from): each pixel the nearest entry by
// the reducer's measure, dithered with dither, and the figures; reduced is false only for a
// palette of no entries or more than 256.
Fitted fitToPalette(const convert::Picture& picture, std::span<const uint8_t> palette, bool dither);

// The refusal of a paletted import of a picture of more than 256 colours, with how many it has
// and how many of them only fully transparent pixels have (colours --quantize merges into one
// without any loss). facts: the picture's sides and output.
Problem tooManyColors(std::span<const uint8_t> pixels, Facts facts);

}  // namespace texture
