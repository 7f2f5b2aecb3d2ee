#include "webpage/page.h"

#include <algorithm>
#include <cstdio>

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

// The checkerboard behind each thumbnail and swatch lets alpha show; a palette is a grid of
// 16 swatches a row, in palette order.
constexpr std::string_view kStyle = R"(</title>
<style>
body{margin:0;font:14px/1.35 system-ui,sans-serif;background:#f2f2f2;color:#222}
header{position:sticky;top:0;z-index:1;display:flex;gap:16px;align-items:center;padding:8px 16px;background:#333;color:#fff}
h1{margin:0;font-size:16px}
#filter{width:20em;padding:4px 8px;font:inherit}
main{display:grid;grid-template-columns:repeat(auto-fill,minmax(186px,1fr));gap:12px;padding:16px}
.card{display:block;padding:8px;border:1px solid #ccc;border-radius:6px;background:#fff;color:inherit;text-decoration:none}
.card[hidden]{display:none}
a.card:hover{border-color:#36c}
.thumb{display:flex;align-items:center;justify-content:center;height:160px}
.thumb img{image-rendering:pixelated;background:repeating-conic-gradient(#bbb 0 25%,#eee 0 50%) 0 0/16px 16px}
.none{color:#888}
.bad .thumb{background:#fbe9e9;color:#a00;font-size:48px}
.name{margin-top:6px;font-weight:600;overflow-wrap:anywhere}
.meta{color:#555}
.note{color:#850}
.why{color:#a00}
.pal{display:grid;grid-template-columns:repeat(16,1fr);gap:1px;margin-top:4px}
.pal i{aspect-ratio:1;background:linear-gradient(var(--c),var(--c)),repeating-conic-gradient(#bbb 0 25%,#eee 0 50%) 0 0/8px 8px}
</style>
</head>
<body>
<header><h1>)";

constexpr std::string_view kFilter = R"(</h1>
<input id="filter" type="search" placeholder="Filter by name" autofocus>
<span id="shown"></span></header>
<main>
)";

// The filter box narrows the cards as one types; ?filter=TEXT in the address fills it in.
constexpr std::string_view kTail = R"(</main>
<script>
const box = document.getElementById("filter"), cards = document.querySelectorAll(".card");
function narrow() {
  const text = box.value.toLowerCase();
  let shown = 0;
  for (const card of cards) shown += !(card.hidden = !card.dataset.name.toLowerCase().includes(text));
  document.getElementById("shown").textContent = shown + " of " + cards.length + " shown";
}
box.value = new URLSearchParams(location.search).get("filter") || "";
box.addEventListener("input", narrow);
narrow();
</script>
</body>
</html>
)";

std::string number(uint64_t value) {
  return std::to_string(value);
}

std::string sidesText(Sides sides) {
  return number(sides.width) + " x " + number(sides.height);
}

std::string hexColor(const uint8_t* bgra) {
  char text[10];
  std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", bgra[2], bgra[1], bgra[0], bgra[3]);
  return text;
}

// The kind and sides on one line, the palette on the next.
std::string describe(const Card& card) {
  std::string text = card.kind + " \u00b7 " + sidesText(card.sides) + "<br>";
  if (!card.paletted) return text + "unpaletted";
  const std::size_t count = card.palette.size() / 4;
  return text + "paletted, " + number(count) + (count == 1 ? " colour" : " colours");
}

void appendCard(std::string& page, const Card& card) {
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
    const Sides shown = shownSides(card.thumbSides);
    page += "<a class=\"card\" href=\"" + escapeUrlPath(card.full) + "\" data-name=\"" + name +
            "\"><div class=\"thumb\"><img src=\"" + escapeUrlPath(card.thumb) + "\" width=\"" +
            number(shown.width) + "\" height=\"" + number(shown.height) + "\" alt=\"\"></div>";
  }
  page += "<div class=\"name\">" + name + "</div><div class=\"meta\">" + describe(card) + "</div>";
  if (!card.note.empty()) page += "<div class=\"note\">" + escapeHtml(card.note) + "</div>";
  if (card.paletted && !card.palette.empty()) {
    page += "<div class=\"pal\">";
    for (std::size_t i = 0; i + 4 <= card.palette.size(); i += 4) {
      page += "<i style=\"--c:" + hexColor(&card.palette[i]) + "\"></i>";
    }
    page += "</div>";
  }
  page += card.full.empty() ? "</div>\n" : "</a>\n";
}

}  // namespace

Sides shownSides(Sides thumb) {
  const uint32_t longest = std::max(thumb.width, thumb.height);
  if (longest == 0 || longest >= kThumbSide) return thumb;
  const uint32_t factor = kThumbSide / longest;
  return {thumb.width * factor, thumb.height * factor};
}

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
  constexpr std::string_view kKept = "-._~/";
  std::string out;
  for (const char c : path) {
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

std::vector<std::string> linkedPictures(std::string_view page) {
  std::vector<std::string> paths;
  for (const std::string_view attribute :
       {std::string_view("<a class=\"card\" href=\""), std::string_view("<img src=\"")}) {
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
  return start.find(kGeneratorMeta.substr(0, kGeneratorMeta.find('\n'))) != std::string_view::npos;
}

std::string makePage(std::span<const Card> cards) {
  const std::size_t failed = static_cast<std::size_t>(
      std::count_if(cards.begin(), cards.end(), [](const Card& c) { return !c.failure.empty(); }));
  std::string title = number(cards.size()) + (cards.size() == 1 ? " texture" : " textures");
  if (failed != 0) title += ", " + number(failed) + " unreadable";
  std::string page;
  page += kHead;
  page += kGeneratorMeta;
  page += title;
  page += kStyle;
  page += title;
  page += kFilter;
  for (const Card& card : cards) appendCard(page, card);
  page += kTail;
  return page;
}

}  // namespace webpage
