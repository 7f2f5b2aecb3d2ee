/*
 * Builds the gallery page and the compare page as one string of HTML each, and reads back from
 * such a page which pictures it links. Both makers work out a title, write the start of the page,
 * then go through the cards once, adding markup to the page and an entry to a separate facts
 * string, which the end of the page places in the script. Text from outside is escaped where it is
 * inserted: escapeHtml for markup, escapeUrlPath for links, appendJsString for the script. The
 * literal tags written here are also what linkedPictures and isGalleryPage search for, so the two
 * must change together.
 */
#include "webpage/page.h"

#include <algorithm>
#include <cstdio>

#include "webpage/style.h"

namespace webpage {
namespace {

constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
)";
// Marks a page as one of ours, so that a later run may replace the gallery it belongs to.
constexpr std::string_view kGeneratorMeta = R"(<meta name="generator" content="texbatch gallery">
<title>)";

// The controls beside the name filter; every one of them is read by the script.
constexpr std::string_view kControls = R"(
<input id="filter" type="search" placeholder="Filter by name" autofocus>
<span><button class="chip" data-group="kind" data-value="pc">PC</button> <button class="chip" data-group="kind" data-value="xbox">Xbox</button> <button class="chip" data-group="kind" data-value="tga">TGA</button></span>
<span><button class="chip" data-group="palette" data-value="paletted">paletted</button> <button class="chip" data-group="palette" data-value="unpaletted">unpaletted</button></span>
<label>Sort <select id="sort"><option value="name">name</option><option value="size">size</option><option value="colours">colour count</option><option value="file">file size</option></select></label>
<label><input id="group" type="checkbox"> group by folder</label>
<label>Background <select id="bg"><option value="checker">checkerboard</option><option value="dark">dark</option><option value="light">light</option></select></label>
)";

std::string number(uint64_t value) {
  return std::to_string(value);
}

// Only a count of exactly 1 takes the singular, so zero reads "0 textures".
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
  // Pixels are stored blue first while CSS wants red first: the bytes 10 20 30 ff become
  // "#302010ff".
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
  // Stops at the last unit, so anything larger stays in GB. 1536 bytes become "1.5 KB" and 20480
  // become "20 KB", since the decimal is kept only below 10.
  for (; value >= 1024 && unit + 1 < std::size(units); ++unit) value /= 1024;
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

std::string paletteText(const Card& card) {
  if (!card.paletted) return "unpaletted";
  return "paletted, " + plural(card.palette.size() / 4, "colour", "colours");
}

// A TGA's colours and what a paletted import makes of it.
std::string colorsText(const Card& card) {
  // Needs card.colors to hold a value; both callers test that first.
  const uint32_t colors = *card.colors;
  std::string text = colors > kCountedColors ? "more than " + number(kCountedColors) + " colours"
                                             : plural(colors, "colour", "colours");
  // Comes before the palette advice, because sides that cannot be tiled rule out a palette however
  // few the colours are.
  if (!card.tileable) return text + ", sides a palette cannot tile";
  return text +
         (colors > kCountedColors ? ", paletted only with --quantize" : ", imports paletted");
}

// The kind and sides on one line, the palette (a TGA's colours) on the next.
std::string describe(const Card& card) {
  std::string text = card.kind + " \u00b7 " + sidesText(card.sides) + "<br>";
  // A TGA without a colour count falls through to the palette text.
  if (card.kind == "TGA" && card.colors) return text + colorsText(card);
  return text + paletteText(card);
}

std::string paletteStrip(const Card& card) {
  if (!card.paletted || card.palette.empty()) return {};
  std::string strip = "<div class=\"pal\">";
  // Four bytes make a colour, and the bound leaves out an incomplete one at the end.
  for (std::size_t i = 0; i + 4 <= card.palette.size(); i += 4) {
    strip += "<i style=\"--c:" + hexColor(&card.palette[i]) + "\"></i>";
  }
  return strip + "</div>";
}

// The thumbnails the page names in src; the script gives those of later cards theirs as they
// come near the window.
constexpr std::size_t kEagerThumbnails = 120;

std::string thumbImage(const std::string& thumb, Sides thumbSides, bool eager) {
  const Sides shown = shownSides(thumbSides);
  // src or data-src has to stay the first attribute after "<img ", since linkedPictures looks for
  // exactly that text. The width and height let the browser reserve the space before the picture
  // has loaded.
  return "<div class=\"thumb\"><img " + std::string(eager ? "src" : "data-src") + "=\"" +
         escapeUrlPath(thumb) + "\" width=\"" + number(shown.width) + "\" height=\"" +
         number(shown.height) + "\" loading=\"lazy\" alt=\"\"></div>";
}

// What a card's details are under its name: the folder it came from when several were given,
// its file size.
std::string provenance(const Card& card, bool severalPaths) {
  std::string text;
  if (severalPaths && !card.from.empty()) {
    text += "<div class=\"from\">" + escapeHtml(card.from) + "</div>";
  }
  if (card.fileSize) text += "<div class=\"size\">" + bytesText(*card.fileSize) + "</div>";
  return text;
}

void appendCard(std::string& page, const Card& card, bool severalPaths, bool eager) {
  const std::string name = escapeHtml(card.name);
  // An unreadable texture gets its name and the reason only; its other fields are not looked at.
  if (!card.failure.empty()) {
    page += "<div class=\"card bad\" data-name=\"" + name + "\"><div class=\"thumb\">!</div>";
    page += "<div class=\"name\">" + name + "</div>";
    page += "<div class=\"why\">" + escapeHtml(card.failure) + "</div></div>\n";
    return;
  }
  // Without a full picture there is nothing to open, so the card is a div instead of a link. The
  // closing tag at the end repeats this test and must agree with it.
  if (card.full.empty()) {
    page +=
        "<div class=\"card\" data-name=\"" + name + "\"><div class=\"thumb none\">no pixels</div>";
  } else {
    page += "<a class=\"card\" href=\"" + escapeUrlPath(card.full) + "\" data-name=\"" + name +
            "\">" + thumbImage(card.thumb, card.thumbSides, eager);
  }
  page += "<div class=\"name\">" + name + "</div>" + provenance(card, severalPaths);
  page += "<div class=\"meta\">" + describe(card) + "</div>";
  if (!card.note.empty()) page += "<div class=\"note\">" + escapeHtml(card.note) + "</div>";
  page += paletteStrip(card);
  page += card.full.empty() ? "</div>\n" : "</a>\n";
}

// A string for the script: JSON, with '<' and '>' escaped so that nothing in it can end the
// script element.
void appendJsString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      // Six characters and the terminating zero fit.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// "a/b/c.img" gives "a/b"; a name without a slash gives an empty string, which the callers treat
// as the top level.
std::string folderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The words must equal the data-value of the kind chips in kControls. A kind not listed here gives
// an empty string, which matches none of them.
std::string kindWord(const Card& card) {
  if (card.kind == "PC") return "pc";
  if (card.kind == "Xbox") return "xbox";
  if (card.kind == "TGA") return "tga";
  return {};
}

// One entry of the script's facts (see kScript).
void appendFacts(std::string& out, const Card& card, const std::string& group,
                 std::string_view change) {
  // The keys are kept to one letter because they are repeated for each card. Strings go through
  // appendJsString; the numbers need no escaping.
  out += "{\"n\":";
  appendJsString(out, card.name);
  out += ",\"d\":";
  appendJsString(out, card.from);
  out += ",\"g\":";
  appendJsString(out, group);
  out += ",\"k\":";
  appendJsString(out, card.failure.empty() ? kindWord(card) : std::string());
  // A palette state makes sense only for a texture that was read, so -1 stands apart from both 0,
  // unpaletted, and 1, paletted.
  const bool known = card.failure.empty() && !card.kind.empty();
  out += ",\"p\":" + std::string(!known ? "-1" : card.paletted ? "1" : "0");
  // A counted number of colours wins; otherwise the palette's entries count, which makes 0 for a
  // card with neither.
  const uint64_t colors = card.colors ? *card.colors : card.palette.size() / 4;
  // Widened before multiplying, so that the area of very large sides does not wrap at 32 bits.
  out += ",\"a\":" + number(uint64_t{card.sides.width} * card.sides.height);
  out += ",\"c\":" + number(colors) + ",\"b\":" + number(card.fileSize.value_or(0));
  out += ",\"w\":" + number(card.sides.width) + ",\"h\":" + number(card.sides.height);
  // The gallery passes an empty change, so its entries have no "s" at all.
  if (!change.empty()) {
    out += ",\"s\":";
    appendJsString(out, change);
  }
  // The comma after the last entry is harmless, as JavaScript allows one at the end of an array
  // literal.
  out += "},\n";
}

std::string joined(const std::vector<std::string>& paths, std::string_view between) {
  std::string text;
  for (const std::string& path : paths) text += (text.empty() ? "" : std::string(between)) + path;
  return text;
}

// Everything up to the cards: head, style, the header with its controls.
std::string pageStart(const std::string& title, const std::string& heading,
                      std::string_view extraControls, bool compare) {
  std::string page;
  page += kHead;
  // Ends with an open title tag, so the escaped title has to come directly after it.
  page += kGeneratorMeta;
  page += escapeHtml(title);
  page += "</title>\n";
  page += kStyle;
  page += "</head>\n<body>\n<header><h1>" + escapeHtml(heading) + "</h1>";
  page += kControls;
  // Inserted as it is: the caller passes finished HTML, unlike the title and heading, which are
  // escaped here.
  page += extraControls;
  page += "<span id=\"shown\"></span></header>\n";
  page += compare ? "<main class=\"compare\">\n" : "<main>\n";
  return page;
}

// The facts must already be escaped for a script, since they are inserted unchanged. They are
// declared ahead of kScript, in the same script element.
void pageEnd(std::string& page, const std::string& facts) {
  page += "</main>\n<div id=\"view\" hidden><img alt=\"\"></div>\n<script>\nconst facts = [\n";
  page += facts;
  page += "];";
  page += kScript;
}

// The compare page's parts.

std::string_view changeWord(Change change) {
  // There is no default, so a compiler can warn when a new enumerator is not handled; failed
  // leaves the switch for the return below it.
  switch (change) {
    case Change::changed:
      return "changed";
    case Change::added:
      return "added";
    case Change::removed:
      return "removed";
    case Change::unchanged:
      return "unchanged";
    case Change::failed:
      break;
  }
  return "failed";
}

// One of a card's three pictures, or the words in its place.
std::string slot(const std::string& full, const std::string& thumb, Sides thumbSides, Sides sides,
                 std::string_view label, std::string_view instead, bool eager) {
  // With no picture to open, the slot is a plain div holding the words. Otherwise it is a link
  // that also carries the full picture's sides in data-w and data-h, since the thumbnail's img has
  // only the shown ones.
  if (full.empty()) {
    return "<div class=\"pic\"><div class=\"thumb none\">" + std::string(instead) +
           "</div><div class=\"label\">" + std::string(label) + "</div></div>";
  }
  return "<a class=\"pic\" href=\"" + escapeUrlPath(full) + "\" data-w=\"" + number(sides.width) +
         "\" data-h=\"" + number(sides.height) + "\">" + thumbImage(thumb, thumbSides, eager) +
         "<div class=\"label\">" + std::string(label) + "</div></a>";
}

std::string sideSlot(const std::optional<Card>& card, std::string_view label,
                     std::string_view missing, bool eager) {
  // Three cases in order: no texture on this side, one that could not be read, and one that was
  // read, whose picture may still be absent. The first two pass empty paths, which makes slot show
  // the words.
  if (!card) return slot({}, {}, {}, {}, label, missing, eager);
  if (!card->failure.empty()) return slot({}, {}, {}, {}, label, "!", eager);
  return slot(card->full, card->thumb, card->thumbSides, card->sides, label, "no pixels", eager);
}

// "before: PC · 64 x 48, paletted, 16 colours · 4.1 KB", or why that side cannot be read.
std::string sideText(const std::optional<Card>& card, std::string_view label) {
  // A side that does not exist adds no line, so an added or removed texture is described once.
  if (!card) return {};
  std::string text = "<div class=\"meta\">" + std::string(label) + ": ";
  if (!card->failure.empty()) {
    return text + "<span class=\"why\">" + escapeHtml(card->failure) + "</span></div>";
  }
  text += card->kind + " \u00b7 " + sidesText(card->sides) + ", ";
  text += card->kind == "TGA" && card->colors ? colorsText(*card) : paletteText(*card);
  if (card->fileSize) text += " \u00b7 " + bytesText(*card->fileSize);
  return text + "</div>" + paletteStrip(*card);
}

void appendComparedCard(std::string& page, const ComparedCard& card, bool eager) {
  const std::string name = escapeHtml(card.name);
  const std::string_view change = changeWord(card.change);
  // The change word serves as a CSS class here, as the visible label below and as "s" in the
  // facts, so all three come from changeWord.
  page += "<div class=\"card " + std::string(change) + "\" data-name=\"" + name + "\">";
  page += "<div class=\"trio\">";
  page += sideSlot(card.before, "before", "none", eager);
  page += sideSlot(card.after, "after", "none", eager);
  // The difference slot takes the sides of the after texture; without one they stay at their
  // defaults.
  const Sides sides = card.after ? card.after->sides : Sides{};
  // The dash stands for added, removed and unreadable textures, where there are no two pictures to
  // compare. These words appear only if the slot has no picture.
  std::string_view instead = "\u2014";
  if (card.change == Change::unchanged) instead = "no difference";
  if (card.change == Change::changed && card.difference.full.empty()) instead = "sides differ";
  page += slot(card.difference.full, card.difference.thumb, card.difference.thumbSides, sides,
               "difference", instead, eager);
  page += "</div><div class=\"name\">" + name + "</div>";
  page += "<div class=\"change\">" + std::string(change) + "</div>";
  if (!card.figures.empty()) {
    // For a failed comparison the figures hold the reason, so they get the class used for failures
    // elsewhere.
    const char* part = card.change == Change::failed ? "why" : "figures";
    page += "<div class=\"" + std::string(part) + "\">" + escapeHtml(card.figures) + "</div>";
  }
  page += sideText(card.before, "before") + sideText(card.after, "after") + "</div>\n";
}

}  // namespace

Sides shownSides(Sides thumb) {
  const uint32_t longest = std::max(thumb.width, thumb.height);
  // Zero sides return here, before the division below. Thumbnails already at full size are not
  // enlarged.
  if (longest == 0 || longest >= kThumbSide) return thumb;
  // Whole-number division keeps the enlargement even for all pixels and within kThumbSide: a
  // longest side that fits five and a half times is shown five times as large.
  const uint32_t factor = kThumbSide / longest;
  return {thumb.width * factor, thumb.height * factor};
}

// Goes over the text once, so the "&" of an entity just written is not escaped again. Quotes are
// covered because names also go into attribute values.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string escapeUrlPath(std::string_view path) {
  // The slash is kept so that folders stay folders. A "#", "?" or "%" in a file name has to be
  // escaped, or a browser would read it as part of the URL's syntax.
  constexpr std::string_view kKept = "-._~/";
  std::string out;
  for (const char c : path) {
    // Works byte by byte and unsigned, so a space becomes %20 and a two-byte UTF-8 character
    // becomes two escapes. The result holds no quotes, "&" or angle brackets and can go into an
    // attribute without escapeHtml.
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || kKept.find(c) != std::string_view::npos;
    if (kept) {
      out += c;
    } else {
      constexpr char kDigits[] = "0123456789ABCDEF";
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  }
  return out;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// escapeUrlPath undone; a stray '%' stays as it is.
std::string unescapeUrlPath(std::string_view url) {
  std::string path;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // Both digits must lie inside the text before either is read. high stays -1 for an ordinary
    // character as well as for a broken escape, and low follows it, so one test below covers each
    // case.
    const int high = i + 2 < url.size() && url[i] == '%' ? hexDigit(url[i + 1]) : -1;
    const int low = high < 0 ? -1 : hexDigit(url[i + 2]);
    if (low < 0) {
      path += url[i];
      continue;
    }
    // For "%2F", high is 2 and low is 15, which makes 47, the slash. The loop's own step passes
    // the "%" and the line below adds the two digits.
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

}  // namespace

// Gives paths as they were before escaping, grouped by kind of tag and not in page order, with
// repeats kept. Names and notes on the cards cannot pass for one of these tags, as their quotes
// and angle brackets are escaped.
std::vector<std::string> linkedPictures(std::string_view page) {
  std::vector<std::string> paths;
  for (const std::string_view attribute :
       {std::string_view("<a class=\"card\" href=\""), std::string_view("<a class=\"pic\" href=\""),
        std::string_view("<img src=\""), std::string_view("<img data-src=\"")}) {
    for (std::size_t at = page.find(attribute); at != std::string_view::npos;
         at = page.find(attribute, at)) {
      // Moving past the match makes the next search start behind it, so the loop always advances.
      at += attribute.size();
      const std::size_t end = page.find('"', at);
      // A value without its closing quote means the text was cut off, so nothing is taken from it.
      if (end == std::string_view::npos) break;
      paths.push_back(unescapeUrlPath(page.substr(at, end - at)));
    }
  }
  return paths;
}

bool isGalleryPage(std::string_view start) {
  // Compares only the first line of kGeneratorMeta, the meta tag itself. The text passed in must
  // reach that far into the page, past kHead.
  return start.find(kGeneratorMeta.substr(0, kGeneratorMeta.find('\n'))) != std::string_view::npos;
}

std::string makePage(std::span<const Card> cards, const Heading& heading) {
  const std::size_t failed = static_cast<std::size_t>(
      std::count_if(cards.begin(), cards.end(), [](const Card& c) { return !c.failure.empty(); }));
  std::string title = plural(cards.size(), "texture", "textures");
  if (failed != 0) title += ", " + number(failed) + " unreadable";
  // The paths appear in the visible heading only; the title element keeps the bare counts.
  const std::string shownTitle =
      heading.paths.empty() ? title : title + " in " + joined(heading.paths, ", ");
  std::string page = pageStart(title, shownTitle, {}, false);
  const bool several = heading.paths.size() > 1;
  std::string facts;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const Card& card = cards[i];
    appendCard(page, card, several, i < kEagerThumbnails);
    const std::string below = folderOf(card.name);
    // Groups by origin and subfolder: a card from "art" named "ui/a.img" goes under "art/ui".
    std::string group = card.from.empty() ? "(files named)" : card.from;
    if (!below.empty()) group += "/" + below;
    appendFacts(facts, card, group, {});
  }
  pageEnd(page, facts);
  return page;
}

std::string makeComparePage(std::span<const ComparedCard> cards, const Heading& heading) {
  // Indexed by the value of Change, so each enumerator's value must stay below 5.
  uint64_t counts[5] = {};
  for (const ComparedCard& card : cards) ++counts[static_cast<int>(card.change)];
  std::string title;
  // These four are named even at zero, as in "3 changed, 0 added, 1 removed, 40 unchanged";
  // unreadable ones are mentioned only if there are any.
  for (const Change change : {Change::changed, Change::added, Change::removed, Change::unchanged}) {
    title += (title.empty() ? "" : ", ") + number(counts[static_cast<int>(change)]) + " " +
             std::string(changeWord(change));
  }
  if (counts[static_cast<int>(Change::failed)] != 0) {
    title += ", " + number(counts[static_cast<int>(Change::failed)]) + " unreadable";
  }
  const std::string shownTitle =
      heading.paths.size() == 2 ? heading.paths[0] + " \u2192 " + heading.paths[1] + ": " + title
                                : title;
  const std::string toggle = "<label><input id=\"unchanged\" type=\"checkbox\"> show the " +
                             number(counts[static_cast<int>(Change::unchanged)]) +
                             " unchanged</label>\n";
  std::string page = pageStart(title, shownTitle, toggle, true);
  std::string facts;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const ComparedCard& card = cards[i];
    // A compared card shows up to three pictures, so a third of the limit, 40 cards, keeps the
    // eager thumbnails to 120.
    appendComparedCard(page, card, i < kEagerThumbnails / 3);
    // Sorting and the chips go by what the texture is now; a removed one by what it was.
    Card shown = card.after ? *card.after : card.before ? *card.before : Card{};
    // The side's own name and origin give way to the compared card's name and an empty origin, so
    // the facts carry the same name as the card on the page.
    shown.name = card.name;
    shown.from.clear();
    // The folder comes from the after texture's own name if there is one, otherwise from the
    // card's; the top level is grouped as ".".
    const std::string below = folderOf(card.after ? card.after->name : shown.name);
    appendFacts(facts, shown, below.empty() ? "." : below, changeWord(card.change));
  }
  pageEnd(page, facts);
  return page;
}

}  // namespace webpage
