// The compare page: a card per pair, before | after | difference, diff's figures, the palette
// diff of paletted pairs; the PC and Xbox files of one texture side by side.
#include <cstdio>
#include <map>

#include "webpage/difference.h"
#include "webpage/page.h"
#include "webpage/parts.h"

namespace webpage {

using parts::bytesText;
using parts::colorsText;
using parts::hexColor;
using parts::number;
using parts::paletteText;
using parts::sidesText;
using parts::swatch;

namespace {

constexpr std::string_view kCompareSort = R"(<option value="changed">most changed first</option>)";
constexpr std::string_view kChangeChips =
    R"(<span><button class="chip" data-group="change" data-value="changed">changed</button> <button class="chip" data-group="change" data-value="added">added</button> <button class="chip" data-group="change" data-value="removed">removed</button></span>
)";

// The rank "most changed first" gives a pair that is new or whose sides changed: above any
// RMSE.
constexpr double kWhollyChanged = 1e9;

// These words are also the cards' CSS classes and the values the filter chips carry in
// kChangeChips, so a word changed here must change there too.
std::string_view changeWord(Change change) {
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

// One of a card's three pictures, or the words in its place. `side` names it for the view.
std::string slot(const Shown& shown, const std::string& opaque, Sides sides, std::string_view side,
                 std::string_view instead, bool eager) {
  // Without a full picture there is nothing to open, so the slot is a plain div and not a link.
  // `side` and `instead` go in unescaped: callers must pass fixed words, never text from a file.
  if (shown.full.empty()) {
    return "<div class=\"pic\"><div class=\"thumb none\">" + std::string(instead) +
           "</div><div class=\"label\">" + std::string(side) + "</div></div>";
  }
  return "<a class=\"pic\" href=\"" + escapeUrlPath(shown.full) + "\"" + parts::opaqueLink(opaque) +
         " data-side=\"" + std::string(side) + "\" data-w=\"" + number(sides.width) +
         "\" data-h=\"" + number(sides.height) + "\">" +
         parts::thumbImage(shown.thumb, shown.thumbSides, eager) + "<div class=\"label\">" +
         std::string(side) + "</div></a>";
}

// The words tell three cases apart: "none" when the pair has no file on this side, "!" when the
// file could not be read, and "no pixels" when it was read but has no picture to show.
std::string sideSlot(const std::optional<Card>& card, std::string_view side, bool eager) {
  if (!card) return slot({}, {}, {}, side, "none", eager);
  if (!card->failure.empty()) return slot({}, {}, {}, side, "!", eager);
  return slot({card->thumb, card->full, card->thumbSides}, card->opaque, card->sides, side,
              "no pixels", eager);
}

// "before: PC · 64 x 48, paletted, 16 colours · 4.1 KB", or why that side cannot be read.
std::string sideText(const std::optional<Card>& card, std::string_view side) {
  if (!card) return {};
  std::string text = "<div class=\"meta\">" + std::string(side) + ": ";
  if (!card->failure.empty()) {
    return text + "<span class=\"why\">" + escapeHtml(card->failure) + "</span></div>";
  }
  text += std::string(kindText(card->kind)) + " \u00b7 " + sidesText(card->sides) + ", ";
  text += showsColorCount(*card) ? colorsText(*card) : paletteText(*card);
  if (card->fileSize) text += " \u00b7 " + bytesText(*card->fileSize);
  return text + "</div>" + parts::paletteStrip(*card, side);
}

// The palette diff's parts.

const uint8_t* entryOf(const Card& card, int index) {
  // The palette holds four bytes per entry, so a 16-entry palette has 64 bytes: index 15 ends at
  // 64 and is valid, index 16 would end at 68 and gives null. The sign test must stay: for -1 the
  // unsigned sum at + 4 wraps to 0 and would pass the size test.
  const std::size_t at = static_cast<std::size_t>(index) * 4;
  return index >= 0 && at + 4 <= card.palette.size() ? &card.palette[at] : nullptr;
}

// Builds one list item of the palette diff. A negative index means the entry has no place on that
// side and is accepted; an index past the end of its palette makes the whole row empty, so a
// mismatched diff loses a row and reads no stray memory.
std::string entryRow(const PaletteEntryChange& entry, const PaletteDiff& diff, const Card& before,
                     const Card& after) {
  const uint8_t* was = entryOf(before, entry.before);
  const uint8_t* now = entryOf(after, entry.after);
  const bool known = (entry.before < 0 || was) && (entry.after < 0 || now);
  if (!known) return {};
  // A negative index is raised to 0 so that the unsigned cast cannot turn it into a huge number.
  // The added row never prints `from`, nor the removed row `to`, so that 0 is not shown there.
  const std::string from = number(static_cast<uint64_t>(std::max(entry.before, 0)));
  const std::string to = number(static_cast<uint64_t>(std::max(entry.after, 0)));
  std::string row = "<li class=\"";
  switch (entry.change) {
    case EntryChange::changed:
      // An entry recoloured in place shows one number, as in "changed 5: ..."; one that also moved
      // shows both, as in "changed 5 → 7: ...".
      row += "changed\" data-before=\"" + from + "\" data-after=\"" + to + "\">" + swatch(was) +
             swatch(now) + "changed " + (from == to ? from : from + " \u2192 " + to) + ": " +
             hexColor(was) + " \u2192 " + hexColor(now);
      break;
    case EntryChange::moved:
      row += "moved\" data-before=\"" + from + "\" data-after=\"" + to + "\">" + swatch(was) +
             "moved " + from + " \u2192 " + to + ": " + hexColor(was);
      break;
    case EntryChange::removed: {
      row += "removed\" data-before=\"" + from + "\">" + swatch(was) + "removed " + from + ": " +
             hexColor(was);
      // The pixels that used a removed entry may have gone to another one, which is then named
      // with its colour. A negative target makes entryOf return null, and the row ends without
      // that part. indexMap needs an element for the old index of each removed entry.
      const int went = diff.indexMap[static_cast<std::size_t>(entry.before)];
      if (const uint8_t* into = entryOf(after, went)) {
        row +=
            ", its pixels now " + number(static_cast<uint64_t>(went)) + " (" + hexColor(into) + ")";
      }
      break;
    }
    case EntryChange::added:
      row +=
          "added\" data-after=\"" + to + "\">" + swatch(now) + "added " + to + ": " + hexColor(now);
      break;
  }
  return row + "</li>";
}

// "3 → 5, 4 → 5, 9 → —": the old indices whose pixels (or entry) now stand elsewhere.
std::string indexMapText(const PaletteDiff& diff) {
  // An index map of {0, 2, -1} gives "old → new: 1 → 2, 2 → —; the other 1 stay". An empty map, or
  // one where each index maps to itself, gives the sentence about every index keeping its place.
  std::string moved;
  std::size_t stayed = 0;
  for (std::size_t i = 0; i < diff.indexMap.size(); ++i) {
    const int to = diff.indexMap[i];
    if (to == static_cast<int>(i)) {
      ++stayed;
      continue;
    }
    moved += (moved.empty() ? "" : ", ") + number(i) + " \u2192 " +
             (to < 0 ? std::string("\u2014") : number(static_cast<uint64_t>(to)));
  }
  if (moved.empty()) return "every old index keeps its place";
  return "old \u2192 new: " + moved +
         (stayed == 0 ? "" : "; the other " + number(stayed) + " stay");
}

std::string paletteDiffBlock(const PaletteDiff& diff, const Card& before, const Card& after) {
  std::size_t counts[4] = {};
  // The enumerator's value is the slot in `counts`. The summary below reads slots 0 to 3 as
  // changed, moved, removed and added, so EntryChange must keep that order and a fifth kind would
  // need a larger array.
  for (const PaletteEntryChange& entry : diff.entries) ++counts[static_cast<int>(entry.change)];
  std::string summary = "palette " + number(before.palette.size() / 4) + " \u2192 " +
                        number(after.palette.size() / 4) + " entries: ";
  if (diff.entries.empty()) {
    summary += "none changed";
  } else {
    summary += number(counts[0]) + " changed, " + number(counts[1]) + " moved, " +
               number(counts[2]) + " removed, " + number(counts[3]) + " added";
  }
  // Open when it is short enough to read at a glance.
  constexpr std::size_t kOpenRows = 12;
  std::string block = diff.entries.size() <= kOpenRows ? "<details class=\"paldiff\" open>"
                                                       : "<details class=\"paldiff\">";
  block += "<summary>" + summary + "</summary><ol>";
  for (const PaletteEntryChange& entry : diff.entries) {
    block += entryRow(entry, diff, before, after);
  }
  block += "</ol><div class=\"map\">" + indexMapText(diff) + "</div></details>";
  return block;
}

// Appends one card: the three pictures, the name, the kind of change, the figures, a line for each
// side and, where there is one, the palette diff. The name and figures are escaped here, since
// they are not fixed words.
void appendComparedCard(std::string& page, const ComparedCard& card, bool eager) {
  const std::string name = escapeHtml(card.name);
  const std::string_view change = changeWord(card.change);
  page += "<div class=\"card " + std::string(change) + "\" data-name=\"" + name + "\">";
  page += "<div class=\"trio\">";
  page += sideSlot(card.before, "before", eager);
  page += sideSlot(card.after, "after", eager);
  // The difference picture is labelled with the sides of the newer file. A removed pair has none,
  // and its zero sides are not printed because its slot holds words instead.
  const Sides sides = card.after ? card.after->sides : Sides{};
  // These words appear only when there is no difference picture. Added, removed and failed pairs
  // keep the dash.
  std::string_view instead = "\u2014";
  if (card.change == Change::unchanged) instead = "no difference";
  if (card.change == Change::changed && card.difference.full.empty()) instead = "sides differ";
  page += slot(card.difference, {}, sides, "difference", instead, eager);
  page += "</div><div class=\"name\">" + name + "</div>";
  page += "<div class=\"change\">" + std::string(change) + "</div>";
  if (!card.figures.empty()) {
    // For a failed pair the figures text takes the "why" class, the one sideText gives a read
    // failure.
    const char* part = card.change == Change::failed ? "why" : "figures";
    page += "<div class=\"" + std::string(part) + "\">" + escapeHtml(card.figures) + "</div>";
  }
  page += sideText(card.before, "before") + sideText(card.after, "after");
  // A palette diff refers to entries of both palettes, so both cards must be there.
  if (card.palette && card.before && card.after) {
    page += paletteDiffBlock(*card.palette, *card.before, *card.after);
  }
  page += "</div>\n";
}

// What "most changed first" orders by, and the count of changed pixels after it.
std::string rankFacts(const ComparedCard& card) {
  double rank = 0;
  switch (card.change) {
    case Change::changed:
      // A changed pair whose pixels were not compared has no RMSE to rank by, so it goes to the
      // top with the added and removed ones.
      rank = card.pixelsCompared ? card.rmse : kWhollyChanged;
      break;
    case Change::added:
    case Change::removed:
      rank = kWhollyChanged;
      break;
    case Change::unchanged:
      break;
    case Change::failed:
      // Below the 0 of unchanged pairs, so unreadable pairs come last.
      rank = -1;
      break;
  }
  char text[64];
  // An RMSE of 12.5 with 340 differing pixels gives ,"m":12.5,"x":340 and kWhollyChanged prints as
  // 1e+09, still a valid JSON number. The leading comma means the text must follow other fields.
  // The longest double and count together fit the 64 bytes.
  std::snprintf(text, sizeof text, ",\"m\":%.6g,\"x\":%llu", rank,
                static_cast<unsigned long long>(card.differing));
  return text;
}

// The texture a pair's file holds across platforms, with its platform: x.img.wpc and
// x.img.xbx (or their .tga forms) in one folder are one texture. Empty for other names.
std::pair<std::string, std::string> platformTwin(const ComparedCard& card) {
  const Card* side = card.after ? &*card.after : card.before ? &*card.before : nullptr;
  std::string name = side ? side->name : card.name;
  // Only ASCII letters are lowered, so names that differ in case alone still meet as twins.
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const std::string_view tail : {".tga", ""}) {
    for (const std::string_view platform : {".wpc", ".xbx"}) {
      const std::string ending = std::string(platform) + std::string(tail);
      // "ui/Logo.img.XBX.tga" gives {"ui/logo.img", ".xbx"}. The folder stays in the key, so equal
      // names in two folders do not pair. A name that is nothing but the ending is passed over,
      // because an empty key means no twin.
      if (name.size() > ending.size() && name.ends_with(ending)) {
        return {name.substr(0, name.size() - ending.size()), std::string(platform)};
      }
    }
  }
  return {};
}

// The cards in their order, a pair's two platforms together: each unit one card or two.
std::vector<std::vector<std::size_t>> unitsOf(std::span<const ComparedCard> cards) {
  // The first pass groups card indices by texture, and the second walks the cards in order and
  // emits the units. Cards without a platform ending never enter the map, so the lookup of their
  // empty key fails and they stand alone.
  std::map<std::string, std::vector<std::size_t>> byTexture;
  std::vector<std::pair<std::string, std::string>> twins(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    twins[i] = platformTwin(cards[i]);
    if (!twins[i].first.empty()) byTexture[twins[i].first].push_back(i);
  }
  std::vector<std::vector<std::size_t>> units;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const auto found = byTexture.find(twins[i].first);
    // Two cards pair only when they are the sole ones under their key and come from different
    // platforms. With x.img.wpc, x.img.wpc.tga and x.img.xbx together the key has three cards, and
    // each gets its own unit.
    const bool paired = found != byTexture.end() && found->second.size() == 2 &&
                        twins[found->second[0]].second != twins[found->second[1]].second;
    if (!paired) {
      units.push_back({i});
    } else if (found->second[0] == i) {
      // The pair is placed where its first card stands and the second card adds nothing, so each
      // card appears once: a.wpc, b.wpc, a.xbx gives {0, 2}, {1}.
      units.push_back(found->second);
    }
  }
  return units;
}

// Draws the scale with the same stops heatColor uses. They are spaced evenly from 0% to 100%,
// which matches that function's logarithmic scale: equal steps along the bar multiply the
// difference by equal factors. The division needs at least two stops.
std::string heatLegend() {
  std::string text =
      "<span class=\"legend\" title=\"the largest difference of one channel of a pixel\">"
      "difference 1 <i style=\"background:linear-gradient(to right";
  for (std::size_t i = 0; i < std::size(kHeatStops); ++i) {
    const HeatStop& stop = kHeatStops[i];
    text += ",rgb(";
    text += number(stop.red) + "," + number(stop.green) + "," + number(stop.blue);
    text += ") ";
    text += number(i * 100 / (std::size(kHeatStops) - 1));
    text += "%";
  }
  text += ")\"></i> 255</span>\n";
  return text;
}

}  // namespace

std::string makeComparePage(std::span<const ComparedCard> cards, const Heading& heading) {
  // Indexed by the value of Change, so the array needs a slot for each of its five enumerators.
  uint64_t counts[5] = {};
  for (const ComparedCard& card : cards) ++counts[static_cast<int>(card.change)];
  std::string title;
  for (const Change change : {Change::changed, Change::added, Change::removed, Change::unchanged}) {
    title += (title.empty() ? "" : ", ") + number(counts[static_cast<int>(change)]) + " " +
             std::string(changeWord(change));
  }
  // Unreadable pairs are mentioned only when there are some, while the other four counts are given
  // even when zero.
  if (counts[static_cast<int>(Change::failed)] != 0) {
    title += ", " + number(counts[static_cast<int>(Change::failed)]) + " unreadable";
  }
  const std::string shownTitle =
      heading.paths.size() == 2 ? heading.paths[0] + " \u2192 " + heading.paths[1] + ": " + title
                                : title;
  const std::string controls =
      std::string(kChangeChips) + "<label><input id=\"unchanged\" type=\"checkbox\"> show the " +
      number(counts[static_cast<int>(Change::unchanged)]) + " unchanged</label>\n" + heatLegend();
  std::string page = parts::pageStart(title, shownTitle, kCompareSort, controls, true);
  std::string facts;
  std::size_t shown = 0;
  for (const std::vector<std::size_t>& unit : unitsOf(cards)) {
    if (unit.size() > 1) page += "<div class=\"twins\">";
    for (const std::size_t i : unit) {
      const ComparedCard& card = cards[i];
      // Each card holds up to three pictures, so a third of the thumbnail allowance is counted in
      // cards. `shown` runs on across the units, which gives the eager loading to the first cards
      // on the page.
      appendComparedCard(page, card, shown++ < parts::kEagerThumbnails / 3);
      // Sorting and the chips go by what the texture is now; a removed one by what it was.
      Card side = card.after ? *card.after : card.before ? *card.before : Card{};
      side.name = card.name;
      side.from.clear();
      // side.name has just been replaced by the pair's name, so the folder is taken from the newer
      // file's own name, and from the pair's name only when that file is gone. The top folder is
      // written as ".".
      const std::string below = parts::folderOf(card.after ? card.after->name : side.name);
      // Facts are added in the same order as the cards, twins included.
      parts::appendFacts(facts, side, below.empty() ? "." : below, changeWord(card.change),
                         rankFacts(card));
    }
    if (unit.size() > 1) page += "</div>\n";
  }
  parts::pageEnd(page, facts);
  return page;
}

}  // namespace webpage
