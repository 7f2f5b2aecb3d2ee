/*
 * Writes the pieces that pages are put together from: wording for sizes and colours, markup for
 * thumbnails and palette strips, script records, and the frame around the cards. A page is made in
 * order: pageStart opens the main element, the caller appends the cards to the returned string and
 * gathers their records with appendFacts, and pageEnd closes the element and writes the records
 * ahead of the script.
 */
#include "webpage/parts.h"

#include <cstdio>

#include "webpage/style.h"

namespace webpage::parts {
namespace {

constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
)";
// The controls beside the name filter; every one of them is read by the script. The compare
// page adds its own between the two parts.
constexpr std::string_view kControls = R"(
<input id="filter" type="search" placeholder="Filter by name" autofocus>
<span><button class="chip" data-group="kind" data-value="pc">PC</button> <button class="chip" data-group="kind" data-value="xbox">Xbox</button> <button class="chip" data-group="kind" data-value="tga">TGA</button> <button class="chip" data-group="kind" data-value="png">PNG</button></span>
<span><button class="chip" data-group="palette" data-value="paletted">paletted</button> <button class="chip" data-group="palette" data-value="unpaletted">unpaletted</button></span>
<label>Sort <select id="sort"><option value="name">name</option>)";
// The first part stops inside the open sort list, which this part closes, so whatever pageStart
// puts between them has to be option elements.
constexpr std::string_view kControlsEnd =
    R"(<option value="size">size</option><option value="colours">colour count</option><option value="file">file size</option></select></label>
<label><input id="group" type="checkbox"> group by folder</label>
<label>Background <select id="bg"><option value="checker">checkerboard</option><option value="dark">dark</option><option value="light">light</option></select></label>
)";

// The full-size view: its bar of choices over the picture, the palette below it. The filters
// show one channel as grey (or alpha), in sRGB so that the values stay as they are.
constexpr std::string_view kView = R"html(<div id="view" hidden><div class="bar">
<span id="vname"></span>
<span class="seg" data-view="channel"><button data-value="rgba">RGBA</button><button data-value="rgb">RGB</button><button data-value="alpha">alpha</button><button data-value="red">R</button><button data-value="green">G</button><button data-value="blue">B</button></span>
<span class="seg" data-view="over"><button data-value="checker">checkerboard</button><button data-value="black">black</button><button data-value="white">white</button></span>
<span class="seg" data-view="zoom"><button data-value="fit">fit</button><button data-value="1">1:1</button><button data-value="-">&minus;</button><button data-value="+">+</button></span>
<span id="vscale"></span>
<label><input id="vgrid" type="checkbox"> pixel grid</label>
<span class="seg" data-view="side" hidden><button data-value="before">before</button><button data-value="after">after</button><button data-value="difference">difference</button></span>
<span id="vat"></span>
<button id="vclose" title="close (Esc)">&times;</button>
</div><div id="vstage"><div id="vframe"><img alt=""><div id="vlines"></div></div></div>
<div id="vpal" hidden><div class="pal open"></div><div id="vpick"></div></div></div>
<svg width="0" height="0" style="position:absolute" aria-hidden="true">
<filter id="f-alpha" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB"><feColorMatrix values="0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 0 1"/></filter>
<filter id="f-red" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB"><feColorMatrix values="1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 0 0 0 0 1"/></filter>
<filter id="f-green" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB"><feColorMatrix values="0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 0 0 0 1"/></filter>
<filter id="f-blue" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB"><feColorMatrix values="0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 0 0 1"/></filter>
</svg>
)html";

// These words equal the data-value of the kind chips in kControls, so the two must change
// together; kindText holds the words for display.
std::string kindWord(const Card& card) {
  switch (card.kind) {
    case CardKind::pc:
      return "pc";
    case CardKind::xbox:
      return "xbox";
    case CardKind::tga:
      return "tga";
    case CardKind::png:
      return "png";
    case CardKind::unknown:
      break;
  }
  return {};
}

}  // namespace

std::string number(uint64_t value) {
  return std::to_string(value);
}

std::string plural(uint64_t count, std::string_view one, std::string_view many) {
  return number(count) + " " + std::string(count == 1 ? one : many);
}

std::string sidesText(Sides sides) {
  return number(sides.width) + " x " + number(sides.height);
}

// "#rrggbbaa", written by hand: a page shows up to 256 of these a card, and formatting them
// through snprintf took a third of the main thread's time in a gallery of 500 textures.
std::string hexColor(const uint8_t* bgra) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  // Reorders the stored blue, green, red, alpha: the bytes 00 80 ff c0 give "#ff8000c0".
  for (const uint8_t byte : {bgra[2], bgra[1], bgra[0], bgra[3]}) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::string bytesText(uint64_t bytes) {
  if (bytes < 1024) return plural(bytes, "byte", "bytes");
  const char* units[] = {"KB", "MB", "GB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Stops at the last unit, so a size of 2048 GB stays in GB rather than running past the array.
  for (; value >= 1024 && unit + 1 < std::size(units); ++unit) value /= 1024;
  char text[32];
  // One decimal below ten, none from there on: 1536 bytes give "1.5 KB", 20480 give "20 KB".
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

std::string paletteText(const Card& card) {
  if (!card.paletted) return "unpaletted";
  return "paletted, " + plural(card.palette.size() / 4, "colour", "colours");
}

// Reads the count unchecked, so the caller must know it is there, as describe does through
// showsColorCount.
std::string colorsText(const Card& card) {
  const uint32_t colors = *card.colors;
  std::string text = colors > kCountedColors ? "more than " + number(kCountedColors) + " colours"
                                             : plural(colors, "colour", "colours");
  // The sides come first because no colour count helps when they cannot be tiled. With tileable
  // sides, 12 colours give "12 colours, imports paletted", and 257 give "more than 256 colours,
  // paletted only with --quantize".
  if (!card.tileable) return text + ", sides a palette cannot tile";
  return text +
         (colors > kCountedColors ? ", paletted only with --quantize" : ", imports paletted");
}

std::string swatch(const uint8_t* bgra) {
  return "<i style=\"--c:" + hexColor(bgra) + "\"></i>";
}

// `of` is written into the attribute as it is, so it has to be a plain word; when empty, the
// attribute is left out.
std::string paletteStrip(const Card& card, std::string_view of) {
  if (!card.paletted || card.palette.empty()) return {};
  std::string strip = of.empty() ? std::string("<div class=\"pal\">")
                                 : "<div class=\"pal\" data-of=\"" + std::string(of) + "\">";
  for (std::size_t i = 0; i + 4 <= card.palette.size(); i += 4) strip += swatch(&card.palette[i]);
  return strip + "</div>";
}

// A browser does not load an address in data-src by itself, so a thumbnail that is not eager waits
// until a script moves it to src. The address has to stay the first attribute of the image, where
// linkedPictures looks for it.
std::string thumbImage(const std::string& thumb, Sides thumbSides, bool eager) {
  const Sides shown = shownSides(thumbSides);
  return "<div class=\"thumb\"><img " + std::string(eager ? "src" : "data-src") + "=\"" +
         escapeUrlPath(thumb) + "\" width=\"" + number(shown.width) + "\" height=\"" +
         number(shown.height) + "\" loading=\"lazy\" alt=\"\"></div>";
}

// The leading space belongs to the result: appendCard sets it straight after the quote of href,
// and linkedPictures searches for it.
std::string opaqueLink(const std::string& opaque) {
  return opaque.empty() ? std::string() : " data-rgb=\"" + escapeUrlPath(opaque) + "\"";
}

void appendJsString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string folderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// Ends the record with a comma and a line end, two characters that makeLiveScript cuts off, so the
// ending must stay that long.
void appendFacts(std::string& out, const Card& card, const std::string& group,
                 std::string_view change, std::string_view more) {
  out += "{\"n\":";
  appendJsString(out, card.name);
  out += ",\"d\":";
  appendJsString(out, card.from);
  out += ",\"g\":";
  appendJsString(out, group);
  out += ",\"k\":";
  appendJsString(out, card.failure.empty() ? kindWord(card) : std::string());
  // Gives "p" three states: 1 paletted, 0 unpaletted, and -1 when the file failed or its kind is
  // unknown, whatever card.paletted holds.
  const bool known = card.failure.empty() && card.kind != CardKind::unknown;
  out += ",\"p\":" + std::string(!known ? "-1" : card.paletted ? "1" : "0");
  // A count wins over the palette's length; 257 stands for more than 256 here too, and a card with
  // neither gives 0.
  const uint64_t colors = card.colors ? *card.colors : card.palette.size() / 4;
  // Widened before multiplying: in 32 bits 65536 x 65536 would wrap to 0.
  out += ",\"a\":" + number(uint64_t{card.sides.width} * card.sides.height);
  out += ",\"c\":" + number(colors) + ",\"b\":" + number(card.fileSize.value_or(0));
  out += ",\"w\":" + number(card.sides.width) + ",\"h\":" + number(card.sides.height);
  if (!change.empty()) {
    out += ",\"s\":";
    appendJsString(out, change);
  }
  // Appended as it stands, so it has to be empty or whole members starting with a comma.
  out += more;
  out += "},\n";
}

std::string pageStart(const std::string& title, const std::string& heading,
                      std::string_view sortOptions, std::string_view extraControls, bool compare) {
  std::string page;
  page += kHead;
  // This text has to leave the title element open, since just the closing tag is written below.
  page += kGeneratorMeta;
  page += escapeHtml(title);
  page += "</title>\n";
  page += kStyle;
  page += "</head>\n<body>\n<header><h1>" + escapeHtml(heading) + "</h1>";
  page += kControls;
  page += sortOptions;
  page += kControlsEnd;
  page += extraControls;
  page += "<span id=\"shown\"></span></header>\n";
  page += compare ? "<main class=\"compare\">\n" : "<main>\n";
  return page;
}

void pageEnd(std::string& page, const std::string& facts, uint64_t live) {
  page += "</main>\n";
  page += kView;
  // The records end in a comma, which an array literal allows. Both constants come before kScript,
  // which runs on in the script element opened here and has to close it.
  page += "<script>\nconst liveSince = " + number(live) + ";\nconst facts = [\n";
  page += facts;
  page += "];";
  page += kScript;
}

}  // namespace webpage::parts
