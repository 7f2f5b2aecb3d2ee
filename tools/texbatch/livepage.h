// The live page of a watch (and of an edit): a gallery of the game files it writes, in the folder
// of --page, whose cards are written again as each import lands. An open page follows from
// file:// with no server: it re-reads live.js, a small script file beside it, four times a second.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/shownfiles.h"
#include "webpage/page.h"

namespace texbatch {

// The live page's state between imports: every card it shows, and the changes an open page
// has yet to take.
struct LivePage {
  Options gallery;  // as a gallery: the paths cards are named below, how files are read
  std::string folder;
  ShownFiles record;                           // by path; its serial: the last change
  std::map<std::string, webpage::Card> cards;  // by path, each file the watch wrote or found
  std::set<std::string> taken;                 // the pictures' names (takenForm)
  std::vector<webpage::LiveCard> recent;       // the last changes, whole batches of them
  bool failing = false;                        // the page could not be written: said once
  std::unique_ptr<platform::FolderLock> lock;  // the folder, for this watch alone
};

// The page in options.pageDir for the outputs of a watch with these options, its cards named
// below -o DIR or below the paths watched. Nothing, with `problem` saying why, when the folder
// cannot hold a gallery: one holding an index.html, thumbs, full or rgb that no gallery of ours
// left there is kept, -f or not.
std::optional<LivePage> openLivePage(const Options& options, std::string& problem);

// The game files that imports wrote, found as they are, or left as they were: their cards
// shown, those whose bytes changed written again, and the page with them. A failure is said on
// standard error, once until the page can be written again.
void showOnPage(LivePage& page, const std::vector<std::string>& files);

}  // namespace texbatch
