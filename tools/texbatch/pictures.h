// What the gallery and its compare page write for each texture: the card's facts, a thumbnail
// and a full-size PNG (and a difference picture on the compare page), under unique names.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "texture/decode.h"
#include "tools/texbatch/options.h"
#include "webpage/page.h"

namespace texbatch {

inline constexpr std::string_view kDefaultGalleryFolder = "gallery";
inline constexpr std::string_view kThumbs = "thumbs";
inline constexpr std::string_view kFull = "full";
// A picture with transparency also as its colours alone, opaque, for the page's colour views.
inline constexpr std::string_view kOpaque = "rgb";
// The folders of the pictures, each a PNG per texture under the same name.
inline constexpr std::string_view kPictureFolders[] = {kThumbs, kFull, kOpaque};
inline constexpr std::string_view kIndex = "index.html";
// The compare page's folders in thumbs/ and full/.
inline constexpr std::string_view kCompareSides[] = {"before", "after", "difference"};

platform::FileError writeBytes(const std::string& path, std::span<const uint8_t> bytes);

// The file in the gallery's folder that a link of its page names (thumbs/x.png, '/' between
// the folders as in any link), with the folder's own separator.
std::string linkedFile(const std::string& folder, std::string_view link);

// A card's facts from its texture as read: kind, sides, palette, note or failure, and whether
// the tile order covers the sides. Its colours are counted by writePictures, or by countCardColors
// where no pictures are written.
void describeTexture(const texture::Decoded& decoded, webpage::Card& card);
void countCardColors(const texture::Decoded& decoded, webpage::Card& card);

// The card's thumbnail and full-size PNG of a picture, at folder/card.thumb and
// folder/card.full, and for a picture with transparency its opaque copy at folder/card.opaque
// (emptied for an opaque picture); sets thumbSides, and colors to the picture's colours as
// countColors counts them (the full PNG's encoder counts them on its way). The failure in
// words, or empty.
std::string writePictures(webpage::Sides sides, std::span<const uint8_t> pixels,
                          const std::string& folder, webpage::Card& card);

// The compare page's difference picture of two pictures of `sides`, its thumbnail and full
// size at the paths in `shown`. The failure in words, or empty.
std::string writeDifference(webpage::Sides sides, std::span<const uint8_t> before,
                            std::span<const uint8_t> after, const std::string& folder,
                            webpage::Shown& shown);

// The PNG names for files: each one's own name with ".png" added; one met again (from another
// folder, or differing only in case, which Windows does not tell apart) gets "~2", "~3" and so
// on before ".png".
std::vector<std::string> pngNames(const std::vector<std::string>& paths);

// One more file's PNG name, unique among `taken` (names as takenForm gives them), which it
// joins.
std::string uniquePngName(const std::string& path, std::set<std::string>& taken);
// A name as `taken` holds it: in lower case.
std::string takenForm(std::string name);

// A gallery that could not be made, told as the options ask (a line on standard error, or a
// JSON object); returns the exit status 1.
// A page that could not be written: the earlier one is kept as it was, when there was one.
std::string pageNotWrittenText(bool hadPage, const platform::FileError& error);

int galleryRefused(const Options& options, const std::string& folder, const std::string& why);

// The gallery's last line once its page is written: where it is, as text or a JSON object.
void galleryWritten(const Options& options, const std::string& index);

}  // namespace texbatch
