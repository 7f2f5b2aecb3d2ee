// The gallery's index.html: one self-contained page (inline style and script, nothing fetched)
// with a card per texture and a filter box that narrows the cards by name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webpage/thumbnail.h"

namespace webpage {

struct Card {
  std::string name;     // as the user knows the file: its path below the folder given, UTF-8
  std::string failure;  // why the file could not be read, in words; empty when it was read
  std::string note;     // what was odd about a file that was read (cut short, say), or empty
  std::string kind;     // "PC", "Xbox" or "TGA"
  bool paletted = false;
  std::vector<uint8_t> palette;  // the palette's colours in order, 4 bytes each (blue first)
  Sides sides;
  // The PNGs, as paths relative to index.html with '/' between folders; empty for an image
  // without pixels.
  std::string thumb;
  std::string full;
  Sides thumbSides;
};

// The size a thumbnail is shown at: as it is when it was reduced, a small one scaled up by the
// largest whole factor that keeps it within 160 pixels.
Sides shownSides(Sides thumb);

// Text made safe inside an element or a quoted attribute.
std::string escapeHtml(std::string_view text);

// A relative path as a URL: every byte other than letters, digits, "-._~" and "/" as %XX.
std::string escapeUrlPath(std::string_view path);

std::string makePage(std::span<const Card> cards);

// The pictures a page that makePage made links to (each card's thumbnail and full-size PNG), as
// the paths relative to the page that the cards held.
std::vector<std::string> linkedPictures(std::string_view page);

// Whether the first kilobyte of a file shows it to be a page that makePage made.
bool isGalleryPage(std::string_view start);

}  // namespace webpage
