/*
 * Writes the PNG files behind a page's cards and difference views, fills in the card fields that
 * go with them, and reports how the gallery run ended. The names in a webpage::Card or
 * webpage::Shown are links relative to the page's folder; they must be set before the writers run,
 * and linkedFile turns them into paths. The writers return a message, empty on success, and stop
 * at the first failure, leaving the files already written in place.
 */
#include "tools/texbatch/pictures.h"

#include <cstdio>
#include <set>

#include "platform/files.h"
#include "platform/pathnames.h"
#include "quantize/quantize.h"
#include "texture/encode.h"
#include "texture/names.h"
#include "texture/words.h"
#include "tools/texbatch/outcome.h"
#include "tools/texbatch/report.h"
#include "webpage/difference.h"

namespace texbatch {
namespace {

// A PNG of the picture at path; why not in words, or empty.
std::string writePng(const std::string& path, webpage::Sides sides, std::span<const uint8_t> pixels,
                     uint32_t* colors = nullptr) {
  // The whole PNG is built in memory first, so a failed encode never touches the file at path.
  std::vector<uint8_t> png;
  if (!texture::encodePng(sides, pixels, png, colors)) return "not enough memory";
  return texture::faultText(writeBytes(path, png));
}

}  // namespace

platform::FileError writeBytes(const std::string& path, std::span<const uint8_t> bytes) {
  const platform::Piece piece = platform::fromMemory(bytes);
  return platform::writeFile(path, {&piece, 1});
}

// A failed decode still gives the card its kind, sides, failure and note; only tileable is left as
// it was.
void describeTexture(const texture::Decoded& decoded, webpage::Card& card) {
  // TGA and PNG are settled by kind first, and variant is tested for a value before it is
  // dereferenced.
  card.kind = decoded.kind == texture::InputKind::tga    ? webpage::CardKind::tga
              : decoded.kind == texture::InputKind::png  ? webpage::CardKind::png
              : !decoded.variant                         ? webpage::CardKind::unknown
              : *decoded.variant == texture::Variant::pc ? webpage::CardKind::pc
                                                         : webpage::CardKind::xbox;
  card.sides = decoded.sides;
  card.failure = texture::problemText(decoded.problem);
  card.note = decoded.note;
  card.paletted = decoded.paletted;
  card.palette = decoded.palette;
  if (decoded.failed()) return;
  card.tileable = texture::tileable(decoded.sides.width, decoded.sides.height);
}

// Sets the field that writePictures fills from the PNG encoder's count, here without writing a
// file.
void countCardColors(const texture::Decoded& decoded, webpage::Card& card) {
  if (decoded.failed()) return;
  card.colors =
      static_cast<uint32_t>(quantize::countColors(decoded.pixels, webpage::kCountedColors));
}

// The link's separators become the folder's own: on Windows, thumbs/a.png under out\page gives
// out\page\thumbs\a.png.
std::string linkedFile(const std::string& folder, std::string_view link) {
  return platform::joinPath(folder, platform::withSeparator(link, platform::separatorOf(folder)));
}

std::string writePictures(webpage::Sides sides, std::span<const uint8_t> pixels,
                          const std::string& folder, webpage::Card& card) {
  card.thumbSides = webpage::thumbnailSides(sides);
  // Zero stands until the full picture is written, so an early return never leaves an older count.
  card.colors = 0;
  if (pixels.empty()) return {};  // no pixels: a card without pictures
  std::vector<uint8_t> reduced;
  // A picture already at thumbnail size is written from its own pixels, with no reduced copy.
  const bool small = card.thumbSides == sides;
  if (!small && !webpage::reduce(sides, pixels, card.thumbSides, reduced)) {
    return "not enough memory for its thumbnail";
  }
  if (const std::string why =
          writePng(linkedFile(folder, card.thumb), card.thumbSides, small ? pixels : reduced);
      !why.empty()) {
    return "cannot write its thumbnail " + card.thumb + ": " + why;
  }
  reduced = {};
  uint32_t counted = 0;
  if (const std::string why = writePng(linkedFile(folder, card.full), sides, pixels, &counted);
      !why.empty()) {
    return "cannot write its picture " + card.full + ": " + why;
  }
  card.colors = counted;
  bool transparent = false;
  // Alpha is every fourth byte, from index 3; the search stops at the first value other than 255.
  for (std::size_t i = 3; i < pixels.size() && !transparent; i += 4) transparent = pixels[i] != 255;
  if (!transparent) {
    // An empty name tells that no separate opaque picture was written.
    card.opaque.clear();
    return {};
  }
  // pixels is a read-only view, so alpha is changed in a copy: 10, 20, 30, 0 becomes 10, 20, 30,
  // 255, which shows the colour under a transparent pixel.
  std::vector<uint8_t> opaque(pixels.begin(), pixels.end());
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  if (const std::string why = writePng(linkedFile(folder, card.opaque), sides, opaque);
      !why.empty()) {
    return "cannot write its colours " + card.opaque + ": " + why;
  }
  return {};
}

std::string writeDifference(webpage::Sides sides, std::span<const uint8_t> before,
                            std::span<const uint8_t> after, const std::string& folder,
                            webpage::Shown& shown) {
  shown.thumbSides = webpage::thumbnailSides(sides);
  std::vector<uint8_t> picture;
  // The thumbnail comes first, and each size is computed from before and after, not one from the
  // other.
  for (const bool thumb : {true, false}) {
    const webpage::Sides to = thumb ? shown.thumbSides : sides;
    const std::string& path = thumb ? shown.thumb : shown.full;
    if (!webpage::differencePicture(sides, before, after, to, picture)) {
      return "not enough memory for its difference picture";
    }
    if (const std::string why = writePng(linkedFile(folder, path), to, picture); !why.empty()) {
      return "cannot write " + path + ": " + why;
    }
  }
  return {};
}

// Names differing only in ASCII case count as one, as they would overwrite each other in a
// case-insensitive folder.
std::string takenForm(std::string name) {
  return texture::lowerAscii(name);
}

// The source's extension stays, so sky.tga and sky.png do not clash. The same set must be passed
// for all names that share a folder.
std::string uniquePngName(const std::string& path, std::set<std::string>& taken) {
  const std::string base(platform::fileNameOf(path));
  std::string name = base + ".png";
  // insert both tests and records the name; a second sky.tga becomes sky.tga~2.png.
  for (int n = 2; !taken.insert(takenForm(name)).second; ++n) {
    name = base + "~" + std::to_string(n) + ".png";
  }
  return name;
}

// Names come back in the order of paths, and earlier paths get the plain ones: a/sky.tga and
// b/SKY.tga give sky.tga.png and SKY.tga~2.png.
std::vector<std::string> pngNames(const std::vector<std::string>& paths) {
  std::set<std::string> taken;
  std::vector<std::string> names;
  for (const std::string& path : paths) names.push_back(uniquePngName(path, taken));
  return names;
}

std::string pageNotWrittenText(bool hadPage, const platform::FileError& error) {
  return hadPage ? "cannot write the page; an earlier one is kept as it was"
                 : "cannot write the page: " + texture::faultText(error);
}

// Returns 1 in every case and does not look at quiet, so a refusal is always reported.
int galleryRefused(const Options& options, const std::string& folder, const std::string& why) {
  if (options.json) {
    Outcome o;
    o.output = folder;
    o.action = Action::gallery;
    o.message = why;
    writeLine(platform::Stream::out, jsonLine(o));
  } else {
    writeLine(platform::Stream::error, "texbatch: " + why);
  }
  return 1;
}

// quiet silences only the plain text line. In JSON a dry run also carries Status::converted, and
// dryRun tells the two apart.
void galleryWritten(const Options& options, const std::string& index) {
  if (options.json) {
    Outcome o;
    o.output = index;
    o.action = Action::gallery;
    o.dryRun = options.dryRun;
    o.result = Status::converted;
    writeLine(platform::Stream::out, jsonLine(o));
  } else if (!options.quiet) {
    writeLine(platform::Stream::out, (options.dryRun ? "would write " : "gallery: ") + index);
  }
}

}  // namespace texbatch
