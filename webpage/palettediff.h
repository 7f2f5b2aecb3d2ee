// What an edit did to a paletted texture's palette: the entries added, removed, changed and
// moved, and where the pixels of each old index went.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace webpage {

enum class EntryChange { changed, moved, removed, added };

struct PaletteEntryChange {
  EntryChange change = EntryChange::changed;
  int before = -1;  // the old index; -1 for an added entry
  int after = -1;   // the new index; -1 for a removed one
};

struct PaletteDiff {
  // The old entries that changed, moved or were removed, by old index; then the added ones, by
  // new index.
  std::vector<PaletteEntryChange> entries;
  // For each old index: the new index that most of its pixels hold now, or where its entry went
  // when no pixel used it; -1 when neither tells (a removed entry no pixel used).
  std::vector<int> indexMap;
  bool byPixels = false;  // the pixels told where each old index went
};

// before, after: the palettes, 4 bytes an entry (blue, green, red, alpha). The pixels, when both
// pictures have one size (else empty) and the palettes at most 256 entries, are the decoded
// pictures: each pixel's colour names its entry, the first of that colour.
//
// An old entry whose colour the new palette holds at its own index is kept; at another index it
// moved. One whose colour is gone changed, when the new entry most of its pixels went to (when
// no pixel tells, the entry at its own index) holds a colour the old palette lacked, and no other
// entry changed into it; otherwise it was removed. A new entry that none of these reached was
// added.
PaletteDiff diffPalettes(std::span<const uint8_t> before, std::span<const uint8_t> after,
                         std::span<const uint8_t> beforePixels,
                         std::span<const uint8_t> afterPixels);

}  // namespace webpage
