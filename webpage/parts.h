// The pieces both pages are made of: the words for sizes and palettes, a card's swatches and
// thumbnail, the script's facts, the page's start and end. Only webpage/ includes this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "webpage/page.h"

namespace webpage::parts {

// Marks a page as one of ours, so that a later run may replace the gallery it belongs to.
inline constexpr std::string_view kGeneratorMeta =
    R"(<meta name="generator" content="texbatch gallery">
<title>)";

std::string number(uint64_t value);
std::string plural(uint64_t count, std::string_view one, std::string_view many);
std::string sidesText(Sides sides);
std::string bytesText(uint64_t bytes);
// "#rrggbbaa" of a colour stored blue first.
std::string hexColor(const uint8_t* bgra);

// "paletted, 16 colours" or "unpaletted"; a TGA's colours and what a paletted import makes of it.
std::string paletteText(const Card& card);
std::string colorsText(const Card& card);

// A palette's swatches in one strip; `of` names the side of a compare card it belongs to.
std::string paletteStrip(const Card& card, std::string_view of = {});
// One swatch of the colour at bgra.
std::string swatch(const uint8_t* bgra);

// The thumbnails the page names in src; the script gives those of later cards theirs as they
// come near the window.
inline constexpr std::size_t kEagerThumbnails = 120;
std::string thumbImage(const std::string& thumb, Sides thumbSides, bool eager);
// The attribute that names a picture's opaque copy, if it has one.
std::string opaqueLink(const std::string& opaque);

// A string for the script: JSON, with '<', '>' and '&' escaped so that nothing in it can end
// the script element.
void appendJsString(std::string& out, std::string_view text);
std::string folderOf(const std::string& name);

// One entry of the script's facts (see kScript); `more` is appended inside it as it is.
void appendFacts(std::string& out, const Card& card, const std::string& group,
                 std::string_view change, std::string_view more = {});

// Everything up to the cards: head, style, the header with its controls (the compare page's
// sort options and its own controls among them); and the rest after them.
std::string pageStart(const std::string& title, const std::string& heading,
                      std::string_view sortOptions, std::string_view extraControls, bool compare);
void pageEnd(std::string& page, const std::string& facts, uint64_t live = 0);

}  // namespace webpage::parts
