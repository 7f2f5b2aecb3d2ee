/*
 * Turns cards into the HTML of a gallery page and into the script that brings changed cards to an
 * open one. makePage and makeLiveScript share appendCard for the markup and parts::appendFacts for
 * the record beside it, so a change to a card's form reaches both. linkedPictures works backwards:
 * it finds the picture paths in a finished page by the exact attribute text written for them, so a
 * change to that markup has to be made in its list too.
 */
#include "webpage/page.h"

#include <algorithm>

#include "webpage/parts.h"

namespace webpage {

std::string_view kindText(CardKind kind) {
  switch (kind) {
    case CardKind::pc:
      return "PC";
    case CardKind::xbox:
      return "Xbox";
    case CardKind::tga:
      return "TGA";
    case CardKind::png:
      return "PNG";
    case CardKind::unknown:
      break;
  }
  return {};
}

CardKind cardKindNamed(std::string_view text) {
  for (const CardKind kind : {CardKind::pc, CardKind::xbox, CardKind::tga, CardKind::png}) {
    if (text == kindText(kind)) return kind;
  }
  return CardKind::unknown;
}

// The has_value test is what lets describe call colorsText, which reads the count without a check
// of its own.
bool showsColorCount(const Card& card) {
  const bool picture = card.kind == CardKind::tga || (card.kind == CardKind::png && !card.paletted);
  return picture && card.colors.has_value();
}

using parts::bytesText;
using parts::colorsText;
using parts::number;
using parts::paletteText;
using parts::plural;
using parts::sidesText;

namespace {

// The kind and sides on one line, the palette (a TGA's colours) on the next.
std::string describe(const Card& card) {
  std::string text = std::string(kindText(card.kind)) + " \u00b7 " + sidesText(card.sides) + "<br>";
  if (showsColorCount(card)) return text + colorsText(card);
  return text + paletteText(card);
}

// What a card's details are under its name: the folder it came from when several were given,
// its file size.
std::string provenance(const Card& card, bool severalPaths) {
  std::string text;
  if (severalPaths && !card.from.empty()) {
    text += "<div class=\"from\">" + escapeHtml(card.from) + "</div>";
  }
  // Asks whether a size is there, not whether it is above zero: an empty file still shows "0
  // bytes".
  if (card.fileSize) text += "<div class=\"size\">" + bytesText(*card.fileSize) + "</div>";
  return text;
}

void appendCard(std::string& page, const Card& card, bool severalPaths, bool eager) {
  const std::string name = escapeHtml(card.name);
  if (!card.failure.empty()) {
    page += "<div class=\"card bad\" data-name=\"" + name + "\"><div class=\"thumb\">!</div>";
    page += "<div class=\"name\">" + name + "</div>";
    page += "<div class=\"why\">" + escapeHtml(card.failure) + "</div></div>\n";
    return;
  }
  if (card.full.empty()) {
    page +=
        "<div class=\"card\" data-name=\"" + name + "\"><div class=\"thumb none\">no pixels</div>";
  } else {
    // The link opened here is closed at the end by the same test of card.full, so the two tests
    // must stay alike.
    page += "<a class=\"card\" href=\"" + escapeUrlPath(card.full) + "\"" +
            parts::opaqueLink(card.opaque) + " data-name=\"" + name + "\">" +
            parts::thumbImage(card.thumb, card.thumbSides, eager);
  }
  page += "<div class=\"name\">" + name + "</div>" + provenance(card, severalPaths);
  page += "<div class=\"meta\">" + describe(card) + "</div>";
  if (!card.note.empty()) page += "<div class=\"note\">" + escapeHtml(card.note) + "</div>";
  page += parts::paletteStrip(card);
  page += card.full.empty() ? "</div>\n" : "</a>\n";
}

std::string joined(const std::vector<std::string>& paths, std::string_view between) {
  std::string text;
  for (const std::string& path : paths) text += (text.empty() ? "" : std::string(between)) + path;
  return text;
}

}  // namespace

// The early return also keeps an empty picture from dividing by zero. The factor is a whole
// division: 60 x 30 gives 160 / 60 = 2 and is shown at 120 x 60, while 100 x 40 gets factor 1.
Sides shownSides(Sides thumb) {
  const uint32_t longest = std::max(thumb.width, thumb.height);
  if (longest == 0 || longest >= kThumbSide) return thumb;
  const uint32_t factor = kThumbSide / longest;
  return {thumb.width * factor, thumb.height * factor};
}

// Escape a text once: a second pass would escape the ampersands of the first. The bytes of UTF-8
// sequences match none of the cases and pass through.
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
  // The percent sign is not among the kept, so it becomes "%25" and unescapeUrlPath can restore
  // the path. Quotes are encoded too, so the result can stand in a quoted attribute as it is.
  constexpr std::string_view kKept = "-._~/";
  std::string out;
  for (const char c : path) {
    // A plain char may be signed; without the cast a byte above 0x7F could be negative and index
    // kDigits out of range. The bytes C3 A9 come out as "%C3%A9".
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
    // Both digits must lie inside the text, so "%4" at the end is copied as it is. "%41" gives 4
    // and 1, and 4 * 16 + 1 = 65, the letter A.
    const int high = i + 2 < url.size() && url[i] == '%' ? hexDigit(url[i + 1]) : -1;
    const int low = high < 0 ? -1 : hexDigit(url[i + 2]);
    if (low < 0) {
      path += url[i];
      continue;
    }
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

}  // namespace

// Goes over the page once for each attribute, so the paths come grouped by attribute rather than
// by card, and a path linked twice is listed twice.
std::vector<std::string> linkedPictures(std::string_view page) {
  std::vector<std::string> paths;
  for (const std::string_view attribute :
       {std::string_view("<a class=\"card\" href=\""), std::string_view("<a class=\"pic\" href=\""),
        std::string_view(" data-rgb=\""), std::string_view("<img src=\""),
        std::string_view("<img data-src=\"")}) {
    for (std::size_t at = page.find(attribute); at != std::string_view::npos;
         at = page.find(attribute, at)) {
      at += attribute.size();
      const std::size_t end = page.find('"', at);
      if (end == std::string_view::npos) break;
      paths.push_back(unescapeUrlPath(page.substr(at, end - at)));
    }
  }
  return paths;
}

bool isGalleryPage(std::string_view start) {
  return start.find(parts::kGeneratorMeta.substr(0, parts::kGeneratorMeta.find('\n'))) !=
         std::string_view::npos;
}

namespace {

// The folder heading a card stands under when grouped: the folder argument and the path below.
std::string groupOf(const Card& card) {
  // A card from "tex" named "a/b/x.img" stands under "tex/a/b"; without a folder argument the
  // group starts with "(files named)" instead.
  const std::string below = parts::folderOf(card.name);
  std::string group = card.from.empty() ? "(files named)" : card.from;
  if (!below.empty()) group += "/" + below;
  return group;
}

}  // namespace

std::string makePage(std::span<const Card> cards, const Heading& heading) {
  const std::size_t failed = static_cast<std::size_t>(
      std::count_if(cards.begin(), cards.end(), [](const Card& c) { return !c.failure.empty(); }));
  std::string title = plural(cards.size(), "texture", "textures");
  if (failed != 0) title += ", " + number(failed) + " unreadable";
  const std::string shownTitle =
      heading.paths.empty() ? title : title + " in " + joined(heading.paths, ", ");
  std::string page = parts::pageStart(title, shownTitle, {}, {}, false);
  const bool several = heading.paths.size() > 1;
  std::string facts;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const Card& card = cards[i];
    appendCard(page, card, several, i < parts::kEagerThumbnails);
    // Failed cards get a record as well, so the records follow the cards in the markup one for
    // one.
    parts::appendFacts(facts, card, groupOf(card), {});
  }
  parts::pageEnd(page, facts, heading.live);
  return page;
}

std::string makeLiveScript(uint64_t serial, uint64_t oldest, std::span<const LiveCard> changed,
                           const Heading& heading) {
  std::string script = "texbatchLive(" + number(serial) + "," + number(oldest) + ",[\n";
  const bool several = heading.paths.size() > 1;
  for (const LiveCard& live : changed) {
    std::string card;
    appendCard(card, live.card, several, true);
    std::string facts;
    parts::appendFacts(facts, live.card, groupOf(live.card), {});
    facts.resize(facts.size() - 2);  // the entry's ",\n"
    script += "{\"s\":" + number(live.serial) + ",\"n\":";
    parts::appendJsString(script, live.card.name);
    script += ",\"h\":";
    // The markup travels as a string literal: appendJsString turns its quotes and line ends into
    // escapes.
    parts::appendJsString(script, card);
    script += ",\"f\":" + facts + "},\n";
  }
  return script + "]);\n";
}

}  // namespace webpage
