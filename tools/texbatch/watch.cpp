#include "tools/texbatch/watch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/launch.h"
#include "platform/mapped.h"
#include "platform/pathnames.h"
#include "platform/stop.h"
#include "platform/watch.h"
#include "texture/decode.h"
#include "texture/names.h"
#include "texture/words.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/execute.h"
#include "tools/texbatch/livepage.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/plan.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/report.h"
#include "tools/texbatch/run.h"

namespace texbatch {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long a file must stay as it is after its last save event before it is read: a paint
// program may write in bursts, and Windows reports each of them.
constexpr auto kSettle = std::chrono::milliseconds(200);
// The least time between the starts of two imports of one file, so that saving it many times in
// a second imports it once or twice.
constexpr auto kRepeatGap = std::chrono::seconds(1);
// When an edit looks at its pictures once more after the editor started.
constexpr auto kLookAgain = std::chrono::seconds(1);

using platform::FileStamp;
using platform::stampOf;

// A path of the command line, and how an event's path is matched against it.
struct Root {
  std::string argument;
  fs::path normal;  // lexically normal, without a trailing separator
  bool folder = true;
};

fs::path normalOf(const std::string& path) {
  fs::path normal = toPath(path).lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
    normal = normal.parent_path();
  return normal;
}

struct Due {
  Job job;
  Clock::time_point at;
  std::optional<FileStamp> stamp;      // as the file was when its last event came
  std::optional<std::size_t> content;  // and what it held then (contentOf)
};

// A file imported, looked at again now and then for a while: a program that writes through a
// mapping changes its bytes with no event, and with its size and times as they were.
struct Look {
  Job job;
  std::optional<std::size_t> content;  // what the import read
  Clock::time_point at;
  int left;  // looks still to come
};
constexpr int kLooks = 3;

// What the watch knows of a file it has tried.
struct Tried {
  FileStamp stamp;       // the save it last read
  Clock::time_point at;  // when it last began an import of it
};

struct Session {
  const Options& options;
  Options forced;  // the options with --force
  std::vector<Root> roots{};
  std::map<std::string, Due> due{};  // by the file's path as reported
  std::map<std::string, Tried> tried{};
  // The game files the watch may replace without --force while they are as they were when it
  // found them in step with their TGAs at its start, exported them (an edit) or wrote them: the
  // stamp of each then, by its path as planned. One changed since by something else is kept.
  std::map<std::string, FileStamp> ours{};
  Reporter reporter;
  Keeper* keeper = nullptr;            // keeps what each import replaces
  LivePage* page = nullptr;            // --page: the gallery of the outputs, kept up to date
  const Exported* exported = nullptr;  // an edit's: the game file of each picture
  MadeFolders made{options};
  std::map<std::string, Look> looks{};  // by the file's path as reported
};

// Where the path lies among the roots: the root and the path relative to it (empty for a root
// that is itself the file). A non-recursive folder takes only the files right in it.
std::optional<Job> jobOf(const Session& s, const std::string& path) {
  const fs::path normal = normalOf(path);
  for (const Root& root : s.roots) {
    if (!root.folder) {
      if (normal == root.normal) return jobFor(root.argument, {}, s.options);
      continue;
    }
    const fs::path relative = normal.lexically_relative(root.normal);
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") continue;
    if (!s.options.recursive && relative.has_parent_path()) continue;
    if (!texture::isPictureName(toUtf8(relative.filename()))) continue;
    if (isOwnPictureFolder(std::string(platform::folderOf(path)), s.options)) continue;
    Job job = jobFor(
        root.argument,
        platform::withSeparator(toUtf8(relative), platform::separatorOf(root.argument)), s.options);
    if (s.exported != nullptr) {
      // An edit imports only the pictures it exported, each over its own game file.
      const auto game = s.exported->games.find(exportedKey(job.path));
      if (game == s.exported->games.end()) return std::nullopt;
      job.target = game->second;
    }
    return job;
  }
  return std::nullopt;
}

void say(const std::string& line) {
  writeLine(platform::Stream::error, "texbatch: " + line);
}

// What a file holds, in one number; nothing when it cannot be read.
std::optional<std::size_t> contentOf(const std::string& path) {
  platform::InputFile file;
  platform::InputBytes bytes;
  if (platform::openInput(path, file).failed() ||
      platform::readInputMapped(file, platform::kWholeFile, bytes).failed()) {
    return std::nullopt;
  }
  return std::hash<std::string_view>{}(
      {reinterpret_cast<const char*>(bytes.bytes.data()), bytes.bytes.size()});
}

// A save seen: the file is read once it has stayed as it is, its stamp and its bytes, for the
// settle time. A file whose save was read already (a rescan finds every file) is left alone,
// unless changed says its bytes changed since.
void schedule(Session& s, Job job, Clock::time_point now, bool changed = false) {
  const std::optional<FileStamp> stamp = stampOf(job.path);
  if (!stamp) return;
  const auto known = s.tried.find(job.path);
  if (!changed && known != s.tried.end() && known->second.stamp == *stamp &&
      !s.due.contains(job.path)) {
    return;
  }
  Clock::time_point at = now + kSettle;
  if (known != s.tried.end()) at = std::max(at, known->second.at + kRepeatGap);
  const std::string key = job.path;
  s.due.insert_or_assign(key, Due{std::move(job), at, stamp, contentOf(key)});
}

// Every file the command takes below the folder, which lies below a recursive root or is one.
void scheduleBelow(Session& s, const std::string& folder, Clock::time_point now) {
  for (const std::string& relative : filesBelow(folder, s.options)) {
    if (std::optional<Job> job = jobOf(s, platform::joinPath(folder, relative)))
      schedule(s, std::move(*job), now);
  }
}

void scheduleEverything(Session& s, Clock::time_point now) {
  for (const Root& root : s.roots) {
    if (root.folder) {
      scheduleBelow(s, root.argument, now);
    } else if (std::optional<Job> job = jobOf(s, root.argument)) {
      schedule(s, std::move(*job), now);
    }
  }
}

void take(Session& s, const platform::WatchEvent& event, Clock::time_point now) {
  switch (event.change) {
    case platform::Change::written:
      if (std::optional<Job> job = jobOf(s, event.path)) schedule(s, std::move(*job), now);
      break;
    case platform::Change::folderAdded:
      scheduleBelow(s, event.path, now);
      break;
    case platform::Change::lost:
      scheduleEverything(s, now);
      break;
    // Said even with -q: saves into a folder that is gone would otherwise be lost unseen.
    case platform::Change::folderGone:
      say(event.path + ": the folder went away; it is watched again when it is back");
      break;
    case platform::Change::folderBack:
      say(event.path + ": the folder is back and watched again");
      scheduleBelow(s, event.path, now);
      break;
  }
}

// Whether the game file holds the very picture the TGA holds, in other bytes (a palette in
// another order, say): no edit to bring in.
bool samePicture(const std::string& tga, const std::string& img, Outcome& o) {
  const texture::FileBytes tgaBytes = texture::readWholeFile(tga);
  const texture::FileBytes imgBytes = texture::readWholeFile(img);
  if (tgaBytes.failed() || imgBytes.failed()) return false;
  const texture::Decoded picture = texture::decodeFile(
      tgaBytes.input.bytes, texture::kindToRead(tga), texture::PlatformChoice::automatic);
  const texture::Decoded game = texture::decodeFile(imgBytes.input.bytes, texture::InputKind::img,
                                                    texture::PlatformChoice::automatic);
  if (picture.failed() || game.failed() || picture.sides.width != game.sides.width ||
      picture.sides.height != game.sides.height || picture.pixels != game.pixels) {
    return false;
  }
  o.paletteCount = static_cast<int>(game.palette.size() / 4);
  return true;
}

// An output that differs from what its TGA gives, and that the watch may not replace as one of
// its own. At the start, the TGA may hold an edit made while no watch ran: saved after the game
// file last changed, it is imported; the same picture in other bytes is left as it is. Any
// other was changed after its TGA was exported, by something else, and is kept. (A TGA new
// since the start whose output the watch never knew: that output exists, as import says.)
Outcome differing(Session& s, const Plan& plan, Outcome outcome, bool watching) {
  const std::string& tga = plan.outcome.input;
  const std::string& output = plan.outcome.output;
  if (watching && !s.ours.contains(output)) return outcome;
  if (!watching) {
    if (samePicture(tga, output, outcome)) {
      outcome.result = Status::unchanged;
      outcome.message = "the same picture in other bytes";
      return outcome;
    }
    const std::optional<FileStamp> picture = stampOf(tga);
    const std::optional<FileStamp> game = stampOf(output);
    if (picture && game && picture->written > game->written)
      return execute(plan, s.forced, &s.made, s.keeper);
  }
  if (s.exported == nullptr) return failure(outcome, texture::changedAfterExportText(output, tga));
  // An edit started again with -f would export the game file afresh over the picture: the save
  // would be lost. An import of the picture replaces the game file with it.
  const std::string_view folder = platform::folderOf(output);
  return failure(outcome,
                 texture::changedAfterExportText(
                     output, tga,
                     "texbatch import " + tga + " -o " +
                         (folder.empty() ? std::string(".") : std::string(folder)) + " -f"));
}

// --exec: the command after an import, with the game files it wrote. Its failure is said, and
// the watch goes on.
void runExec(const std::string& command, const std::vector<std::string>& written) {
  std::string problem;
  const int status = platform::runCommand(command, written, problem);
  if (status == 0) return;
  say("--exec " + command + ": " +
      (status < 0 ? problem : "it ended with exit status " + std::to_string(status)) +
      "; watching on");
}

// Imports the jobs, on several threads, and reports each in order, as import does. While
// watching, a file that ends early is waiting for the rest of its save, and one that changed
// while it was read is due again instead. A stop leaves the files not yet begun; those begun
// land and are reported.
void importAll(Session& s, const std::vector<Job>& jobs, bool watching) {
  std::vector<Plan> plans;
  if (watching) {
    for (const Job& job : jobs) plans.push_back(planJob(job, s.options));
  } else {
    plans = planAll(jobs, s.options);
  }
  // A game file as the watch left it is its own, replaced without --force.
  std::vector<char> own(jobs.size(), 0);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto known = s.ours.find(plans[i].outcome.output);
    own[i] = known != s.ours.end() && stampOf(known->first) == known->second;
  }
  std::vector<std::optional<FileStamp>> before(jobs.size()), after(jobs.size());
  std::vector<std::optional<FileStamp>> left(jobs.size());  // the game file as the import left it
  std::vector<char> begun(jobs.size(), 0), early(jobs.size(), 0);
  std::size_t index = 0;
  std::vector<std::string> onPage;
  std::vector<std::string> written;  // for --exec
  const auto work = [&](std::size_t i) {
    if (platform::stopRequested()) return Outcome{};
    begun[i] = 1;
    before[i] = stampOf(jobs[i].path);
    Outcome outcome = execute(plans[i], own[i] ? s.forced : s.options, &s.made, s.keeper);
    if (outcome.fileError.fault == platform::FileFault::exists && !s.options.force)
      outcome = differing(s, plans[i], std::move(outcome), watching);
    if (outcome.result == Status::converted || outcome.result == Status::unchanged)
      left[i] = stampOf(plans[i].outcome.output);
    // Abandoned by a stop, with no file left behind: neither reported nor counted.
    if (outcome.fileError.fault == platform::FileFault::stopped) begun[i] = 0;
    // Still being saved: cut short, or held by the program that writes it (Windows).
    if (watching && outcome.result == Status::failed) {
      early[i] = outcome.fileError.fault == platform::FileFault::inUse ||
                 texture::pictureCutShort(jobs[i].path);
    }
    after[i] = stampOf(jobs[i].path);
    return outcome;
  };
  const auto deliver = [&](Outcome& outcome) {
    const std::size_t i = index++;
    if (!begun[i]) return;
    const Clock::time_point now = Clock::now();
    if (left[i]) s.ours.insert_or_assign(plans[i].outcome.output, *left[i]);
    if (watching && before[i] != after[i]) return schedule(s, jobs[i], now);
    if (before[i]) s.tried.insert_or_assign(jobs[i].path, Tried{*before[i], now});
    if (early[i]) {
      outcome.result = Status::waiting;
      outcome.message += "; waiting for the rest of the save";
    }
    // An edit's picture by its name in the work folder, which the edit printed at its start.
    if (s.exported != nullptr) {
      const fs::path relative = toPath(outcome.input).lexically_relative(toPath(s.exported->work));
      if (!relative.empty() && *relative.begin() != "..") outcome.input = toUtf8(relative);
    }
    if (outcome.result == Status::converted && !outcome.output.empty())
      written.push_back(outcome.output);
    if (s.page && !outcome.output.empty()) onPage.push_back(outcome.output);
    s.reporter.add(outcome);
  };
  runInOrder(jobs.size(), poolThreads(s.options.jobs),
             {.work = work,
              .deliver = deliver,
              .failed = [&](std::size_t i,
                            const std::string& why) { return failure(plans[i].outcome, why); },
              .cost = [&](std::size_t i) { return planCost(plans[i]); },
              .finishBegun = true});
  finishKeeping(s.keeper);
  madeDurable();
  if (s.page && !onPage.empty()) showOnPage(*s.page, onPage);
  if (!s.options.exec.empty() && !written.empty()) runExec(s.options.exec, written);
}

void importDue(Session& s) {
  const Clock::time_point now = Clock::now();
  std::vector<Job> ready;
  for (auto it = s.due.begin(); it != s.due.end();) {
    Due& due = it->second;
    if (due.at > now) {
      ++it;
      continue;
    }
    const std::optional<FileStamp> stamp = stampOf(it->first);
    if (!stamp) {
      it = s.due.erase(it);  // renamed away or deleted
      continue;
    }
    const std::optional<std::size_t> content = contentOf(it->first);
    if (stamp != due.stamp || content != due.content) {
      // Still being written: by its stamp, or by its bytes alone.
      due.stamp = stamp;
      due.content = content;
      due.at = now + kSettle;
      ++it;
      continue;
    }
    s.looks.insert_or_assign(it->first, Look{due.job, content, now + 2 * kSettle, kLooks});
    ready.push_back(std::move(due.job));
    it = s.due.erase(it);
  }
  if (!ready.empty()) importAll(s, ready, true);
}

// Each file imported lately is looked at again, at growing gaps: one whose bytes are no longer
// what its import read is due again.
void lookAtImported(Session& s) {
  const Clock::time_point now = Clock::now();
  for (auto it = s.looks.begin(); it != s.looks.end();) {
    Look& look = it->second;
    if (look.at > now || s.due.contains(it->first)) {
      ++it;
    } else if (contentOf(it->first) != look.content) {
      schedule(s, std::move(look.job), now, true);
      it = s.looks.erase(it);
    } else if (--look.left > 0) {
      look.at = now + kSettle * (2 << (kLooks - look.left));
      ++it;
    } else {
      it = s.looks.erase(it);
    }
  }
}

std::chrono::milliseconds untilNextDue(const Session& s) {
  if (s.due.empty() && s.looks.empty()) return std::chrono::milliseconds(-1);
  Clock::time_point next = Clock::time_point::max();
  for (const auto& [path, due] : s.due) next = std::min(next, due.at);
  for (const auto& [path, look] : s.looks) next = std::min(next, look.at);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
  return std::max(wait, std::chrono::milliseconds(0));
}

// The folders to watch: each folder named, and the folder of each file named.
bool rootsOf(const Options& options, std::vector<Root>& roots,
             std::vector<platform::WatchedFolder>& folders) {
  for (const std::string& argument : options.paths) {
    const platform::PathKind kind = platform::kindOf(argument);
    if (kind == platform::PathKind::none) {
      say(argument + ": no such file or folder");
      return false;
    }
    const bool folder = kind == platform::PathKind::folder;
    roots.push_back({argument, normalOf(argument), folder});
    if (folder) {
      folders.push_back({argument, options.recursive});
    } else {
      const std::string_view parent = platform::folderOf(argument);
      folders.push_back({parent.empty() ? std::string(".") : std::string(parent), false});
    }
  }
  return true;
}

}  // namespace

std::string exportedKey(const std::string& tga) {
  return toUtf8(normalOf(tga));
}

namespace {

// --page: the live page, opened into page; false, said, when the folder cannot hold it. An
// edit's page shows its game files from the start, named below the edit's own paths.
bool openPage(Session& s, const Exported* exported, std::optional<LivePage>& page) {
  std::string why;
  page = openLivePage(s.options, why);
  if (!page) {
    say(why);
    return false;
  }
  s.page = &*page;
  if (exported != nullptr) {
    page->gallery.paths = exported->paths;
    std::vector<std::string> games;
    for (const auto& [tga, game] : exported->games) games.push_back(game);
    showOnPage(*page, games);
  }
  return true;
}

// The events taken and the files due imported until the user stops the watch: 0; 1 when the
// system's watch broke. An edit looks at its pictures once, a moment after the editor started: a
// save made while the system was still setting the watch up (wine takes a moment over subfolders)
// is not lost.
int watchUntilStopped(Session& s, platform::WatchState& watch) {
  std::optional<Clock::time_point> lookAgain;
  if (s.exported != nullptr) lookAgain = Clock::now() + kLookAgain;
  while (!platform::stopRequested()) {
    std::vector<platform::WatchEvent> events;
    std::chrono::milliseconds timeout = untilNextDue(s);
    if (lookAgain) {
      const auto left =
          std::max(std::chrono::ceil<std::chrono::milliseconds>(*lookAgain - Clock::now()),
                   std::chrono::milliseconds(0));
      timeout = timeout.count() < 0 ? left : std::min(timeout, left);
    }
    const platform::Wait wait = platform::waitForEvents(watch, timeout, events);
    if (wait == platform::Wait::failed) {
      say("the system stopped reporting saves");
      s.reporter.finish(false, Count::conversions);
      return 1;
    }
    const Clock::time_point now = Clock::now();
    for (const platform::WatchEvent& event : events) take(s, event, now);
    if (lookAgain && now >= *lookAgain) {
      lookAgain.reset();
      for (const auto& [picture, stamp] : s.exported->pictureStamps) {
        if (stampOf(picture) == stamp) continue;
        if (std::optional<Job> job = jobOf(s, picture)) schedule(s, std::move(*job), now);
      }
    }
    if (wait != platform::Wait::stopped) {
      importDue(s);
      lookAtImported(s);
    }
  }
  s.reporter.finish(false, Count::conversions);
  return 0;
}

int watchFolders(const Options& options, const Exported* exported) {
  Options forced = options;
  forced.force = true;
  std::string wrong;
  const std::unique_ptr<Keeper> keeper = keeperFor(options, wrong);
  if (!wrong.empty()) {
    say(wrong);
    return 2;
  }
  Session s{.options = options,
            .forced = forced,
            .reporter = {options.quiet, options.json, {}, true},
            .keeper = keeper.get(),
            .exported = exported};
  if (exported != nullptr) s.ours = exported->stamps;
  std::vector<platform::WatchedFolder> folders;
  if (!rootsOf(options, s.roots, folders)) return 1;
  std::optional<LivePage> page;
  if (!options.pageDir.empty() && !openPage(s, exported, page)) return 1;
  // Caught before the first pass, so that a stop then also ends the watch in good order; the
  // watch is open before it too, so that a save meanwhile is seen.
  platform::catchStop();
  platform::WatchError error;
  const platform::Watch watch = platform::openWatch(folders, error);
  if (watch == nullptr) {
    say(texture::watchProblemText(error.path, error.error, platform::kWatchLimit));
    return 1;
  }
  if (exported != nullptr && exported->opened) exported->opened();
  if (exported == nullptr) {
    std::vector<Job> jobs = discover(options);
    std::erase_if(jobs, [](const Job& job) { return job.nothingFound; });
    importAll(s, jobs, false);
    if (!options.quiet) say("watching; Ctrl-C ends it");
  }
  return watchUntilStopped(s, *watch);
}

}  // namespace

int runWatch(const Options& options) {
  return watchFolders(options, nullptr);
}

int watchExported(const Options& options, const Exported& exported) {
  return watchFolders(options, &exported);
}

}  // namespace texbatch
