// texbatch gallery: every texture of the paths as one web page that any browser opens offline,
// DIR/index.html with a thumbnail and a full-size PNG of each texture in DIR/thumbs and DIR/full.
#pragma once

#include <string>
#include <vector>

#include "platform/folders.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/outcome.h"
#include "tools/texbatch/shownfiles.h"
#include "webpage/page.h"

namespace texbatch {

// One file as a gallery shows it: its card, and what the record keeps of it.
struct Showing {
  webpage::Card card;
  ShownFile file;
  bool recorded = false;  // read, and its pictures written: the card may be taken again
  bool fresh = false;     // its pictures were written now, not taken from before
};

// Shows one file in the gallery in folder: reads it, decodes it and writes its pictures under
// png, or takes its card from `earlier` when the file holds what it did and its pictures are
// there. Its card is named by the paths of the options. Its report line: converted, unchanged
// (a card taken again), skipped or failed.
Outcome showFile(const Job& job, const std::string& png, const Options& options,
                 const std::string& folder, const ShownFile* earlier, Showing& out);

// The record of the gallery in folder when its page is ours (else an empty one).
ShownFiles earlierRecord(const std::string& folder);

// The page of the cards (heading.live: with live.js beside it), then the record of what it
// shows; false, with nothing replaced, when the page could not be written.
platform::FileError writeGallery(const std::string& folder, std::span<const webpage::Card> cards,
                                 const webpage::Heading& heading, const ShownFiles& record);

// The exit status: 0 when every file was shown, 1 when any could not be read or the gallery
// could not be written.
int runGallery(const Options& options);

// What becomes of a gallery's folder that holds an index.html, thumbs, full or rgb that no
// gallery of ours left there: kept (the run refused, -f replaces it), replaced (-f given), or
// kept whatever the options (a watch's page: its -f is for its outputs).
enum class Foreign { kept, replaced, keptAlways };

// The gallery's folder taken for this run, held as long as lock lives: another run writing a
// gallery there at the same time would replace this one's page and remove its pictures. Empty
// when taken, else why not.
std::string takeGalleryFolder(const std::string& folder, platform::FolderLock& lock);

// Makes the gallery's folders ready (see runGallery's order) and gives the pictures the earlier
// page there linked to. Returns what stopped it, or nothing.
std::string prepareGalleryFolder(const std::string& folder, Foreign foreign,
                                 std::vector<std::string>& earlier);

// Once the new page is in place: the earlier gallery's pictures that it no longer links to.
// links: the new page's, relative to folder.
void removeUnlinked(const std::vector<std::string>& earlier, const std::string& folder,
                    const std::vector<std::string>& links);

}  // namespace texbatch
