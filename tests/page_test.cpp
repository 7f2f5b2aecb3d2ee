// The gallery's index.html as text: escaping, the cards' contents, the sizes thumbnails are
// shown at. How the page behaves in a browser is tested with Chromium (gallery_browser).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "webpage/page.h"

namespace {

using webpage::Card;
using webpage::Sides;

// Each search resumes one position past the start of the last match, not past its end, so
// overlapping matches count too: "aa" occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// Builds a readable PC card that the tests then alter field by field. The paths are put together
// from the raw name, with no escaping, so whatever escaping a test finds was done by the page
// code. They read card.name because the parameter has been moved from by then.
Card pictureCard(std::string name) {
  Card card;
  card.name = std::move(name);
  card.kind = webpage::CardKind::pc;
  card.sides = {64, 48};
  card.thumbSides = {64, 48};
  card.thumb = "thumbs/" + card.name + ".png";
  card.full = "full/" + card.name + ".png";
  return card;
}

// Puts markup into each text a card carries from outside, the name, the note and the failure
// reason, then counts raw tags that must be absent and escaped forms that must be present.
// Counting exact occurrences, not just finding one, also catches a second place that forgot to
// escape.
TEST(GalleryPage, HostileNamesAndReasonsAreEscapedEverywhere) {
  const std::string evil = "<img src=x onerror=alert(1)>&\"'.img.wpc";
  Card readable = pictureCard(evil);
  readable.note = "<b>cut short</b>";
  // A card with a failure and no pictures takes the unreadable branch, which writes its name and
  // reason through different markup from the readable card.
  Card unreadable;
  unreadable.name = "</div><script>alert(2)</script>";
  unreadable.failure = "not a texture: <i>\"x\"</i>";
  const std::vector<Card> cards = {readable, unreadable};
  const std::string page = webpage::makePage(cards);

  // The second card's name holds a script tag of its own, so a count of 2 would mean that it came
  // through unescaped.
  EXPECT_EQ(occurrences(page, "<script"), 1u) << "only the page's own script";
  EXPECT_EQ(occurrences(page, "<img src=x"), 0u);
  EXPECT_EQ(occurrences(page, "<b>"), 0u);
  EXPECT_EQ(occurrences(page, "<i>"), 0u);
  // Every special character is escaped exactly once. If the ampersand were replaced after the
  // others, "&lt;" would turn into "&amp;lt;" and these searches would find nothing.
  const std::string escaped = "&lt;img src=x onerror=alert(1)&gt;&amp;&quot;&#39;.img.wpc";
  EXPECT_EQ(occurrences(page, "data-name=\"" + escaped + "\""), 1u);
  EXPECT_EQ(occurrences(page, "<div class=\"name\">" + escaped + "</div>"), 1u);
  EXPECT_EQ(occurrences(page, "&lt;b&gt;cut short&lt;/b&gt;"), 1u);
  EXPECT_EQ(occurrences(page, "not a texture: &lt;i&gt;&quot;x&quot;&lt;/i&gt;"), 1u);
  // The file paths are URLs: nothing of the name is left to end the attribute or the tag.
  EXPECT_EQ(occurrences(page,
                        "href=\"full/%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E%26%22%27"
                        ".img.wpc.png\""),
            1u);
}

// live.js carries a changed card's markup and facts to an open page inside a script: nothing of
// a name can end a string or the script, and the page written at that change names it.
TEST(GalleryPage, LiveScriptsCarryHostileNamesAsStringsOnly) {
  Card card = pictureCard("</script><img src=x onerror=alert(1)>\"'\\.img.wpc");
  // The line break checks that text inside a card cannot split the card's line in the script, and
  // the tag that it is escaped like the name.
  card.note = "\n<b>";
  const std::vector<webpage::LiveCard> changed = {{card, 7}};
  const std::string script = webpage::makeLiveScript(7, 7, changed, {{"mod"}, 7});
  EXPECT_EQ(script.rfind("texbatchLive(7,7,[\n{\"s\":7,\"n\":\"\\u003c/script\\u003e", 0), 0u)
      << script;
  // No raw angle bracket may appear anywhere in the script, which covers the closing script tag as
  // well as any other markup.
  EXPECT_EQ(script.find('<'), std::string::npos);
  EXPECT_EQ(script.find('>'), std::string::npos);
  // The first line break follows the opening bracket, and the second must be the one right after
  // the card's closing "},". Adding 2 steps over those two characters to the line break itself. A
  // raw break from the note would come earlier and make the two positions differ.
  EXPECT_EQ(script.find('\n', script.find('\n') + 1), script.rfind("},\n") + 2)
      << "one line for the card";
  EXPECT_NE(script.find("\\u0026lt;img src=x"), std::string::npos) << "escaped once as HTML";
  EXPECT_NE(webpage::makePage(std::vector{card}, {{"mod"}, 7}).find("const liveSince = 7;"),
            std::string::npos);
  // Without the second argument the page must still define the constant, as 0.
  EXPECT_NE(webpage::makePage(std::vector{card}).find("const liveSince = 0;"), std::string::npos);
}

// Slashes, hyphens, underscores, dots and tildes stay as they are, so folder paths keep working as
// links. Other characters are escaped byte by byte, which is why one accented letter of two UTF-8
// bytes gives two escapes, %C3%A9.
TEST(GalleryPage, UrlPathsEscapeEveryByteButTheSafeOnes) {
  const struct {
    const char *path, *want;
  } cases[] = {
      {"thumbs/sub-dir/a_b.~1.png", "thumbs/sub-dir/a_b.~1.png"},
      {"full/a b#c?d%e&f.png", "full/a%20b%23c%3Fd%25e%26f.png"},
      {"full/\xc3\xa9t\xc3\xa9.png", "full/%C3%A9t%C3%A9.png"},  // UTF-8 bytes
      {"full/back\\slash:colon.png", "full/back%5Cslash%3Acolon.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(webpage::escapeUrlPath(c.path), c.want);
}

// A rerun removes only what the earlier page linked to, so the links must read back exactly.
TEST(GalleryPage, LinkedPicturesReadBackEveryCardsPaths) {
  // The "%41" in the name is plain text. Unless its percent sign is written as %25, reading the
  // link back would turn it into "A" and name a different file.
  Card hostile = pictureCard("a b%41\"<é>.img.wpc");
  hostile.opaque = "rgb/" + hostile.name + ".png";
  Card plain = pictureCard("x.img.wpc~2");
  Card unreadable;
  unreadable.name = "bad.tga";
  // The reason looks like a thumbnail path but is only text, so it must not be reported as a
  // linked picture.
  unreadable.failure = "thumbs/not-a-link.png";
  const std::vector<Card> cards = {hostile, unreadable, plain};
  std::vector<std::string> linked = webpage::linkedPictures(webpage::makePage(cards));
  std::sort(linked.begin(), linked.end());
  std::vector<std::string> want = {hostile.thumb, hostile.full, hostile.opaque, plain.thumb,
                                   plain.full};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(linked, want);
}

// The compare page: hostile names escaped in the cards and the script's facts, the counts in
// the header, and every picture linked, so that a rerun keeps them and removes the rest (later
// cards name their thumbnails in data-src).
TEST(GalleryPage, ComparePagesEscapeCountAndLinkEveryPicture) {
  using webpage::Change;
  using webpage::ComparedCard;
  std::vector<ComparedCard> cards;
  std::vector<std::string> want;
  // Card 0 is removed, card 1 is unchanged and cards 2 to 59 are changed, which gives the 58
  // expected below. Sixty cards are enough to reach those whose thumbnails load later.
  for (int i = 0; i < 60; ++i) {
    ComparedCard card;
    card.name = "</script><b>x" + std::to_string(i) + ".tga";
    card.change = i == 0 ? Change::removed : i == 1 ? Change::unchanged : Change::changed;
    if (card.change == Change::changed) card.figures = "<i>1 of 4 pixels differ</i>";
    for (auto* side : {&card.before, &card.after}) {
      // A removed card has no after side, so it adds only its two before pictures to the expected
      // list. An unchanged card adds four, and a changed one six with its difference pictures.
      if (card.change == Change::removed && side == &card.after) continue;
      *side = pictureCard((side == &card.before ? "before/x" : "after/x") + std::to_string(i));
      want.insert(want.end(), {(*side)->thumb, (*side)->full});
    }
    if (card.change == Change::changed) {
      card.difference = {"thumbs/difference/x" + std::to_string(i) + ".png",
                         "full/difference/x" + std::to_string(i) + ".png",
                         {64, 48}};
      want.insert(want.end(), {card.difference.thumb, card.difference.full});
    }
    cards.push_back(card);
  }
  const std::string page = webpage::makeComparePage(cards, {{"a", "b"}});
  EXPECT_EQ(occurrences(page, "<script"), 1u) << "only the page's own script";
  EXPECT_EQ(occurrences(page, "<b>"), 0u);
  EXPECT_EQ(occurrences(page, "<i>"), 0u);
  EXPECT_EQ(occurrences(page, "&lt;i&gt;1 of 4 pixels differ&lt;/i&gt;"), 58u);
  EXPECT_NE(page.find("<h1>a \u2192 b: 58 changed, 0 added, 1 removed, 1 unchanged</h1>"),
            std::string::npos);
  EXPECT_NE(page.find("<img data-src=\""), std::string::npos) << "later cards load later";
  std::vector<std::string> linked = webpage::linkedPictures(page);
  std::sort(linked.begin(), linked.end());
  // Both lists are sorted and stripped of repeats before they are compared, so neither the order
  // of the links nor a picture linked twice matters, only which pictures are linked.
  linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  EXPECT_EQ(linked, want);
}

// The PC and Xbox files of one texture in one folder share a row; "most changed first" ranks
// by RMSE, above it what is wholly new, below it the unchanged and then the unreadable.
TEST(GalleryPage, ComparePagesPairPlatformsAndRankByChange) {
  using webpage::Change;
  using webpage::ComparedCard;
  // Makes a card whose sides fit its change: an added one lacks the before side, a removed one the
  // after side, and the others have both. Only a changed card counts as having its pixels
  // compared. The differing count is ten times the RMSE, so 2.5 gives 25 and each fact can be told
  // apart in the page.
  const auto pair = [](std::string name, Change change, double rmse) {
    ComparedCard card;
    card.name = name;
    card.change = change;
    card.pixelsCompared = change == Change::changed;
    card.rmse = rmse;
    card.differing = static_cast<uint64_t>(rmse * 10);
    if (change != Change::added) card.before = pictureCard(name);
    if (change != Change::removed) card.after = pictureCard(name);
    return card;
  };
  // Two pairs should form: a/sky, and d/box despite its letter case and the .tga ending. The two
  // c/sea files are both PC files, so they must not pair, and b/sky is in another folder than
  // a/sky.
  const std::vector<ComparedCard> cards = {
      pair("a/sky.img.wpc", Change::changed, 2.5),   pair("a/sky.img.xbx", Change::changed, 9),
      pair("b/sky.img.wpc", Change::added, 0),       pair("c/sea.img.wpc", Change::changed, 1),
      pair("c/sea.img.wpc.tga", Change::removed, 0), pair("d/Box.IMG.WPC", Change::unchanged, 0),
      pair("d/box.img.xbx.tga", Change::failed, 0),
  };
  const std::string page = webpage::makeComparePage(cards, {{"old", "new"}});
  EXPECT_EQ(occurrences(page, "<div class=\"twins\">"), 2u);
  const std::size_t sky = page.find(
      "<div class=\"twins\"><div class=\"card changed\" "
      "data-name=\"a/sky.img.wpc\">");
  ASSERT_NE(sky, std::string::npos);
  // The first card to close after the start of the row must be followed directly by the Xbox card.
  // Comparing the two positions proves that nothing stands between them, which a plain search
  // would not.
  EXPECT_EQ(page.find("</div>\n<div class=\"card changed\" data-name=\"a/sky.img.xbx\">"),
            page.find("</div>\n", sky))
      << "the Xbox card follows in the same row";
  EXPECT_NE(page.find("<div class=\"twins\"><div class=\"card unchanged\" "
                      "data-name=\"d/Box.IMG.WPC\">"),
            std::string::npos)
      << "names in any case, a .tga form too";
  // The value after "m" is the ranking key: the RMSE where pixels were compared, 1e+09 for added
  // and removed cards, 0 for unchanged and -1 for failed. Sorting downwards by it gives the
  // promised order.
  for (const char* fact : {"\"m\":2.5,\"x\":25", "\"m\":9,\"x\":90", "\"m\":1e+09,\"x\":0",
                           "\"m\":1,\"x\":10", "\"m\":0,\"x\":0", "\"m\":-1,\"x\":0"}) {
    EXPECT_NE(page.find(fact), std::string::npos) << fact;
  }
  EXPECT_EQ(occurrences(page, "\"m\":1e+09"), 2u) << "added and removed";
}

TEST(GalleryPage, PaletteDiffsListEachEntryWithItsColours) {
  webpage::ComparedCard card;
  card.name = "hud.img.wpc";
  card.before = pictureCard("before/hud.img.wpc");
  card.after = pictureCard("after/hud.img.wpc");
  card.before->paletted = card.after->paletted = true;
  // Kept, moved, removed, changed in place, added: matched by colour, then by index.
  card.before->palette = {1, 2, 3, 255, 0, 0, 255, 255, 9, 9, 9, 255, 5, 5, 5, 255};
  // Entry 0 is kept. Red goes from 1 to 2, which leaves old entry 2 without a partner (removed)
  // and new entry 1 without one (added). Entry 3 is unmatched by colour on both sides, so its
  // shared index makes it changed in place. Bytes are stored blue, green, red, alpha: 0, 0, 255,
  // 255 prints as #ff0000ff.
  card.after->palette = {1, 2, 3, 255, 255, 0, 0, 128, 0, 0, 255, 255, 7, 7, 7, 0};
  card.palette = webpage::diffPalettes(card.before->palette, card.after->palette, {}, {});
  const std::string page = webpage::makeComparePage(std::vector{card}, {{"a", "b"}});
  const std::size_t at = page.find("<details class=\"paldiff\" open>");
  ASSERT_NE(at, std::string::npos);
  // Cuts out the text up to, but not including, the closing tag, so the comparison below covers
  // the whole list and fails on any extra entry.
  const std::string block = page.substr(at, page.find("</details>", at) - at);
  EXPECT_EQ(
      block,
      "<details class=\"paldiff\" open><summary>palette 4 \u2192 4 entries: 1 changed, 1 "
      "moved, 1 removed, 1 added</summary><ol>"
      "<li class=\"moved\" data-before=\"1\" data-after=\"2\"><i style=\"--c:#ff0000ff\">"
      "</i>moved 1 \u2192 2: #ff0000ff</li>"
      "<li class=\"removed\" data-before=\"2\"><i style=\"--c:#090909ff\"></i>removed 2: "
      "#090909ff</li>"
      "<li class=\"changed\" data-before=\"3\" data-after=\"3\"><i style=\"--c:#050505ff\">"
      "</i><i style=\"--c:#07070700\"></i>changed 3: #050505ff \u2192 #07070700</li>"
      "<li class=\"added\" data-after=\"1\"><i style=\"--c:#0000ff80\"></i>added 1: "
      "#0000ff80</li></ol>"
      "<div class=\"map\">old \u2192 new: 1 \u2192 2, 2 \u2192 \u2014; the other 2 stay</div>");
}

TEST(GalleryPage, CardsTellKindPaletteAndSides) {
  Card paletted = pictureCard("sky.img.xbx");
  paletted.kind = webpage::CardKind::xbox;
  paletted.paletted = true;
  // Three entries of four bytes, blue first: 0x10, 0x20, 0x30, 0xFF must show as #302010ff. The
  // second and third have alpha below 255, so a dropped or misplaced alpha would show.
  paletted.palette = {0x10, 0x20, 0x30, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xAB, 0xCD, 0xEF, 0x80};
  Card plain = pictureCard("ground.img.tga");
  plain.kind = webpage::CardKind::tga;
  plain.sides = {300, 203};
  plain.thumbSides = {160, 108};
  Card single = pictureCard("dot.img.wpc");
  single.paletted = true;
  single.palette = {1, 2, 3, 4};
  // One palette entry also checks the singular "1 colour".
  single.sides = single.thumbSides = {1, 1};
  Card empty = pictureCard("empty.img.wpc");
  empty.sides = empty.thumbSides = {0, 0};
  // With no pixels there are no files to link to, so this card must become a plain block with a
  // "no pixels" note instead of a link.
  empty.thumb = empty.full = "";
  const std::vector<Card> cards = {paletted, plain, single, empty};
  const std::string page = webpage::makePage(cards);

  EXPECT_NE(page.find("<div class=\"meta\">Xbox \u00b7 64 x 48<br>paletted, 3 colours</div>"
                      "<div class=\"pal\"><i style=\"--c:#302010ff\"></i>"
                      "<i style=\"--c:#ff000000\"></i><i style=\"--c:#efcdab80\"></i></div></a>"),
            std::string::npos)
      << "swatches in palette order, red green blue alpha";
  EXPECT_NE(page.find("<div class=\"meta\">TGA \u00b7 300 x 203<br>unpaletted</div></a>"),
            std::string::npos);
  EXPECT_NE(page.find("PC \u00b7 1 x 1<br>paletted, 1 colour</div>"), std::string::npos);
  EXPECT_EQ(occurrences(page, "class=\"pal\""), 2u);
  // Every card with pixels links its full-size PNG and shows its thumbnail.
  EXPECT_NE(page.find("<a class=\"card\" href=\"full/sky.img.xbx.png\" data-name=\"sky.img.xbx\">"
                      "<div class=\"thumb\"><img src=\"thumbs/sky.img.xbx.png\" width=\"128\" "
                      "height=\"96\""),
            std::string::npos);
  EXPECT_NE(page.find("src=\"thumbs/ground.img.tga.png\" width=\"160\" height=\"108\""),
            std::string::npos);
  EXPECT_NE(page.find("<div class=\"card\" data-name=\"empty.img.wpc\"><div class=\"thumb none\">"
                      "no pixels</div>"),
            std::string::npos);
  // Three of the four cards are links; the empty one is not.
  EXPECT_EQ(occurrences(page, "<a class=\"card\""), 3u);
  EXPECT_NE(page.find("<title>4 textures</title>"), std::string::npos);
}

// An unreadable file keeps its place in the page as an unlinked card with its reason, and the
// title counts it both in the total and as unreadable.
TEST(GalleryPage, UnreadableFilesGetACardThatSaysWhy) {
  Card bad;
  bad.name = "broken.img.wpc";
  bad.failure = "sides 65535 x 2 are past the 32767 limit";
  const std::vector<Card> cards = {pictureCard("good.img.wpc"), bad};
  const std::string page = webpage::makePage(cards);
  EXPECT_NE(page.find("<div class=\"card bad\" data-name=\"broken.img.wpc\"><div class=\"thumb\">!"
                      "</div><div class=\"name\">broken.img.wpc</div><div class=\"why\">sides "
                      "65535 x 2 are past the 32767 limit</div></div>"),
            std::string::npos);
  EXPECT_NE(page.find("<title>2 textures, 1 unreadable</title>"), std::string::npos);
  // The first 1024 bytes must be enough to recognise a gallery page, so whatever marks it has to
  // stay near the top. Another HTML page must not pass for one.
  EXPECT_TRUE(webpage::isGalleryPage(page.substr(0, 1024)));
  EXPECT_FALSE(webpage::isGalleryPage("<!DOCTYPE html>\n<html><head><title>my notes</title>"));
}

// The expected sizes use the largest whole factor that keeps both sides within 160. For 3 x 7 the
// height decides: 160 / 7 gives 22, hence 66 x 154. For 81 x 2 doubling would give 162, so it
// stays as it is, and 0 x 0 stays empty.
TEST(GalleryPage, SmallThumbnailsAreShownScaledByWholeFactors) {
  const struct {
    Sides thumb, want;
  } cases[] = {
      {{64, 48}, {128, 96}},    {{1, 1}, {160, 160}}, {{3, 7}, {66, 154}}, {{81, 2}, {81, 2}},
      {{160, 108}, {160, 108}}, {{1, 160}, {1, 160}}, {{0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webpage::shownSides(c.thumb), c.want) << c.thumb.width << " x " << c.thumb.height;
  }
}

}  // namespace
