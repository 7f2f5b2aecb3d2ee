/*
 * Keeps a gallery page in step with the game files a watch or an edit writes. openLivePage claims
 * the folder and takes up the record an earlier gallery left; each showOnPage then reads its files
 * on pool threads, merges the results once they are done, and writes the page and its live script.
 * The record's serial joins the two: it grows by one for each batch with a changed card, and tells
 * an open page how far behind it is.
 */
#include "tools/texbatch/livepage.h"

#include <algorithm>

#include "platform/watch.h"
#include "tools/texbatch/cost.h"
#include "tools/texbatch/gallery.h"
#include "tools/texbatch/pictures.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/report.h"

namespace texbatch {

namespace {

// live.js holds at most this many cards: a page further behind reads the whole page again.
constexpr std::size_t kLiveCards = 64;

// The cards of one more change, and the changes an open page can still take from live.js.
void remember(LivePage& page, std::vector<webpage::Card> changed) {
  if (changed.empty()) return;
  // All cards of a batch share one serial, which lets the batch be dropped as a whole later.
  const uint64_t serial = ++page.record.serial;
  if (changed.size() > kLiveCards) {
    // The older batches go too, since keeping them would hide the gap this batch leaves.
    page.recent.clear();
    return;
  }
  for (webpage::Card& card : changed) page.recent.push_back({std::move(card), serial});
  // Whole changes go, oldest first.
  while (page.recent.size() > kLiveCards) {
    // With 60 cards of serial 4 and 10 of serial 5, all 60 go and 10 stay. The newest batch alone
    // fits the limit, so it is never dropped here.
    const uint64_t oldest = page.recent.front().serial;
    std::erase_if(page.recent, [&](const webpage::LiveCard& c) { return c.serial == oldest; });
  }
}

// Silent while failing is set; only a writePage that succeeds in full clears it.
void say(LivePage& page, const std::string& why) {
  if (page.failing) return;
  page.failing = true;
  writeLine(platform::Stream::error, "texbatch: " + why);
}

void writePage(LivePage& page) {
  std::vector<webpage::Card> cards;
  for (const auto& [path, card] : page.cards) cards.push_back(card);
  const webpage::Heading heading{page.gallery.paths, page.record.serial};
  // The page is written before the script: if it fails, live.js is left alone and announces no
  // change the page lacks.
  if (writeGallery(page.folder, cards, heading, page.record).failed()) {
    return say(page, "cannot write the page " + linkedFile(page.folder, kIndex));
  }
  // With no recent cards this is one past the last change: after a batch of 70 with serial 8, it
  // is 9, so the script offers no change to catch up with.
  const uint64_t oldest = page.recent.empty() ? page.record.serial + 1 : page.recent.front().serial;
  const std::string script =
      webpage::makeLiveScript(page.record.serial, oldest, page.recent, heading);
  if (writeBytes(linkedFile(page.folder, webpage::kLiveScript),
                 {reinterpret_cast<const uint8_t*>(script.data()), script.size()})
          .failed()) {
    return say(page, "cannot write " + linkedFile(page.folder, webpage::kLiveScript));
  }
  page.failing = false;
}

}  // namespace

std::optional<LivePage> openLivePage(const Options& options, std::string& problem) {
  std::optional<LivePage> page(std::in_place);
  page->folder = options.pageDir;
  std::vector<std::string> earlier;
  page->lock = std::make_unique<platform::FolderLock>();
  // The lock is taken before the folder is prepared or its record read, and page holds it from
  // then on.
  problem = takeGalleryFolder(page->folder, *page->lock);
  if (problem.empty()) problem = prepareGalleryFolder(page->folder, Foreign::keptAlways, earlier);
  if (!problem.empty()) return std::nullopt;
  page->gallery = options;
  page->gallery.paths =
      options.outputDir.empty() ? options.paths : std::vector<std::string>{options.outputDir};
  page->gallery.platform = PlatformChoice::automatic;  // the game files as their signatures say
  page->gallery.dryRun = false;
  page->record = earlierRecord(page->folder);
  // A record made with a chosen platform describes files read another way than this page reads
  // them, so it is not built on.
  if (page->record.platform != PlatformChoice::automatic) page->record = {};
  // Reserves the recorded pictures' names, so that uniquePngName gives none of them to a new file.
  for (const auto& [path, file] : page->record.files) page->taken.insert(takenForm(file.png));
  return page;
}

void showOnPage(LivePage& page, const std::vector<std::string>& files) {
  std::vector<Job> jobs;
  std::vector<std::string> pngs;
  for (const std::string& file : files) {
    // An output that a failed import left as it was is shown too; one that is not there is not.
    const bool there = platform::stampOf(file).has_value();
    // A file named twice gets one job; two would write the same picture at once.
    if (!there ||
        std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) { return j.path == file; })) {
      continue;
    }
    Job job;
    job.path = file;
    jobs.push_back(job);
    const auto known = page.record.files.find(file);
    // A known file keeps its picture's name. Names are settled here, before the threads start,
    // because page.taken is shared.
    pngs.push_back(known != page.record.files.end() ? known->second.png
                                                    : uniquePngName(file, page.taken));
  }
  std::vector<Showing> showings(jobs.size());
  runInOrder(
      jobs.size(), poolThreads(page.gallery.jobs),
      {.work =
           [&](std::size_t i) {
             // Work only reads the record and fills its own slot of showings. The record changes
             // after the run, so the pointer to the earlier entry stays good.
             const auto known = page.record.files.find(jobs[i].path);
             const ShownFile* earlier = known == page.record.files.end() ? nullptr : &known->second;
             return showFile(jobs[i], pngs[i], page.gallery, page.folder, earlier, showings[i]);
           },
       .failed =
           [&](std::size_t i, const std::string& why) {
             showings[i].card.failure = why;
             // Not recorded, so the entry is erased below and the next showing has no earlier
             // result to rely on; fresh, so that open pages get the failure.
             showings[i].recorded = false;
             showings[i].fresh = true;
             return Outcome{};
           },
       .cost =
           [&](std::size_t i) { return memoryCost(Action::gallery, jobs[i].path, false, false); }});
  std::vector<webpage::Card> changed;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    Showing& showing = showings[i];
    if (showing.recorded) {
      page.record.files[jobs[i].path] = std::move(showing.file);
    } else {
      page.record.files.erase(jobs[i].path);
    }
    // A file unchanged since an earlier run still has no card here the first time, and counts as
    // changed. This must come before the next line, which adds the card and moves it away.
    if (showing.fresh || !page.cards.contains(jobs[i].path)) changed.push_back(showing.card);
    page.cards[jobs[i].path] = std::move(showing.card);
  }
  // Raises the serial that writePage then puts in both the page and the script.
  remember(page, std::move(changed));
  writePage(page);
}

}  // namespace texbatch
