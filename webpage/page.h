// The gallery's index.html: one self-contained page (inline style and script, nothing fetched)
// with a card per texture, or per pair of textures on the compare page. In the page: a filter
// box, chips for platform and palette, sorting, grouping by folder, a background switch and a
// full-size view with its channels, backgrounds, zoom and palette; the state of both is kept
// in the page's address.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webpage/palettediff.h"
#include "webpage/thumbnail.h"

namespace webpage {

// A picture written for the page: paths relative to index.html with '/' between folders; empty
// for an image without pixels.
struct Shown {
  std::string thumb;
  std::string full;
  Sides thumbSides;
};

// The most colours a card counts: one more stands for "more than 256".
inline constexpr uint32_t kCountedColors = 256;

// What a card's file is: an IMG file of either platform, a TGA, a PNG, or not told (an IMG file
// whose platform could not be read).
enum class CardKind { unknown, pc, xbox, tga, png };

// "PC", "Xbox", "TGA", "PNG", or empty for unknown: as the card shows it.
std::string_view kindText(CardKind kind);

// The kind kindText names so; unknown for any other text.
CardKind cardKindNamed(std::string_view text);

struct Card {
  std::string name;     // as the user knows the file: its path below the folder given, UTF-8
  std::string failure;  // why the file could not be read, in words; empty when it was read
  std::string note;     // what was odd about a file that was read (cut short, say), or empty
  CardKind kind = CardKind::unknown;
  bool paletted = false;
  std::vector<uint8_t> palette;  // the palette's colours in order, 4 bytes each (blue first)
  Sides sides;
  // The PNGs, as paths relative to index.html with '/' between folders; empty for an image
  // without pixels.
  std::string thumb;
  std::string full;
  // The picture's colours with every alpha made opaque, for a picture with transparency (the
  // browser keeps no colour under a transparent pixel); empty when the full picture is opaque.
  std::string opaque;
  Sides thumbSides;
  std::string from;                  // the folder argument it was found in; empty for a file
  std::optional<uint64_t> fileSize;  // bytes
  // Distinct colours, counted up to kCountedColors + 1; and whether the tile order covers the
  // sides, as a paletted import needs. A TGA's card says whether it imports paletted.
  std::optional<uint32_t> colors;
  bool tileable = false;
};

// Whether a card gives the picture's colour count rather than a palette: a TGA's, or a PNG's
// without a palette of its own, once counted.
bool showsColorCount(const Card& card);

// What the header names: the paths given on the command line. A live page (one that a watch
// keeps) names the change it shows; it reads the changes after it from live.js beside it.
struct Heading {
  std::vector<std::string> paths;
  uint64_t live = 0;  // the serial number of the last change shown; 0: not live
};

// The script file beside a live page.
inline constexpr std::string_view kLiveScript = "live.js";

// The size a thumbnail is shown at: as it is when it was reduced, a small one scaled up by the
// largest whole factor that keeps it within 160 pixels.
Sides shownSides(Sides thumb);

// Text made safe inside an element or a quoted attribute.
std::string escapeHtml(std::string_view text);

// A relative path as a URL: every byte other than letters, digits, "-._~" and "/" as %XX.
std::string escapeUrlPath(std::string_view path);

std::string makePage(std::span<const Card> cards, const Heading& heading = {});

// A card that changed, as live.js brings it to an open page: the serial number of its change.
struct LiveCard {
  Card card;
  uint64_t serial = 0;
};

// live.js: the serial number of the last change, the first one it holds (a page older than
// that reloads), and each card changed since, for a page of `heading`.
std::string makeLiveScript(uint64_t serial, uint64_t oldest, std::span<const LiveCard> changed,
                           const Heading& heading);

// One pair of the compare page. A side that is missing was added or removed; an unchanged
// pair shows its one picture on both sides.
enum class Change { changed, added, removed, unchanged, failed };

struct ComparedCard {
  std::string name;  // the pair's name, as texbatch diff gives it
  Change change = Change::changed;
  std::string figures;  // what changed, in texbatch diff's words; for failed, why
  std::optional<Card> before;
  std::optional<Card> after;
  Shown difference;  // the difference picture, when both sides have one size
  // When both sides have one size: the pixels that differ, and the RMSE of all of them, by
  // which the page orders "most changed first".
  bool pixelsCompared = false;
  uint64_t differing = 0;
  double rmse = 0;
  std::optional<PaletteDiff> palette;  // both sides paletted: what the edit did to the palette
};

// heading.paths: the two paths compared, before first. The PC and Xbox files of one texture
// (x.img.wpc and x.img.xbx in one folder) stand side by side.
std::string makeComparePage(std::span<const ComparedCard> cards, const Heading& heading);

// The pictures a page that makePage or makeComparePage made links to (each card's thumbnails,
// full-size and opaque PNGs), as the paths relative to the page that the cards held.
std::vector<std::string> linkedPictures(std::string_view page);

// Whether the first kilobyte of a file shows it to be a page that makePage made.
bool isGalleryPage(std::string_view start);

}  // namespace webpage
