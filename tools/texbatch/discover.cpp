#include "tools/texbatch/discover.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "platform/folders.h"
#include "platform/pathnames.h"
#include "texture/names.h"
#include "texture/words.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/pictures.h"
#include "tools/texbatch/wildcards.h"

namespace texbatch {
namespace {

using texture::isImgName;
using texture::isPictureName;

Action actionOf(Command command) {
  switch (command) {
    case Command::exportImg:
      return Action::exportImg;
    case Command::importPicture:
    case Command::watch:
      return Action::importPicture;
    case Command::info:
      return Action::info;
    case Command::gallery:
      return Action::gallery;
    case Command::diff:
    case Command::thumbnail:
    case Command::edit:
    case Command::automatic:
    case Command::history:
    case Command::undo:
      break;
  }
  return Action::none;
}

bool takes(Command command, std::string_view name) {
  switch (command) {
    case Command::exportImg:
    case Command::history:
    case Command::undo:
      return isImgName(name);
    case Command::importPicture:
    case Command::watch:
      return isPictureName(name);
    case Command::info:
    case Command::gallery:
    case Command::diff:
    case Command::thumbnail:
    case Command::edit:
    case Command::automatic:
      break;
  }
  return isImgName(name) || isPictureName(name);
}

std::string_view takenNames(Command command) {
  switch (command) {
    case Command::exportImg:
    case Command::history:
    case Command::undo:
      return "no .img.wpc or .img.xbx files";
    case Command::importPicture:
    case Command::watch:
      return "no .tga or .png files";
    case Command::info:
    case Command::gallery:
    case Command::diff:
    case Command::thumbnail:
    case Command::edit:
    case Command::automatic:
      break;
  }
  return "no .img.wpc, .img.xbx, .tga or .png files";
}

// Whether folders are taken with their subfolders: with -r, and always in the bare form, which
// a drop runs (a drop cannot say -r).
bool intoSubfolders(const Options& options) {
  return options.recursive || options.command == Command::automatic;
}

// What a walk through a folder argument finds, relative to that folder (joined with the
// argument's separator): a file the command takes, or a folder that could not be listed, with
// why.
struct Found {
  std::string relative;
  std::string problem;
  bool plain = false;  // a regular file by the listing, no link: nothing to look at again
};

// Paths in the order of their names, name by name, as a listing sorts them: a separator sorts
// before any character, so a folder's files come before those of a folder whose name goes on.
bool byNames(const Found& a, const Found& b) {
  const std::string& x = a.relative;
  const std::string& y = b.relative;
  const std::size_t common = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < common; ++i) {
    const bool endX = platform::isSeparator(x[i]), endY = platform::isSeparator(y[i]);
    if (endX != endY) return endX;
    if (x[i] != y[i]) return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
  }
  return x.size() < y.size();
}

// Which of a folder's entries a walk takes, and whether it goes into its subfolders.
struct Walk {
  std::function<bool(std::string_view name)> takes;
  bool recursive = false;
  char separator = '/';
  const Options* options = nullptr;  // its page's picture folders are not gone into
};

// The folder's files that the walk takes and, when it is recursive, those of its subfolders. A
// folder that cannot be listed is found with its problem, never passed over.
void walk(const std::string& folder, const std::string& relative, const Walk& how,
          std::vector<Found>& found) {
  std::vector<platform::FolderEntry> entries;
  const std::string listed = relative.empty() ? folder : platform::joinPath(folder, relative);
  if (const platform::FileError error =
          platform::listFolder(listed.empty() ? "." : listed, entries);
      error.failed()) {
    found.push_back({relative, "cannot list this folder: " + texture::systemWords(error)});
    return;
  }
  for (const platform::FolderEntry& entry : entries) {
    const std::string below = relative.empty() ? entry.name : relative + how.separator + entry.name;
    // A link that names nothing is taken too, so that its report line says so.
    if ((entry.file || entry.dangling) && how.takes(entry.name)) {
      found.push_back({below, {}, entry.file && !entry.link});
    } else if (entry.folder && how.recursive &&
               !(how.options != nullptr &&
                 isOwnPictureFolder(platform::joinPath(listed, entry.name), *how.options))) {
      walk(folder, below, how, found);
    }
  }
}

Walk walkOf(const std::string& folder, const Options& options) {
  const Command command = options.command;
  return {[command](std::string_view name) { return takes(command, name); },
          intoSubfolders(options), platform::separatorOf(folder), &options};
}

std::vector<Found> foundBelow(const std::string& folder, const Walk& how) {
  std::vector<Found> found;
  walk(folder, {}, how, found);
  std::sort(found.begin(), found.end(), byNames);
  return found;
}

}  // namespace

namespace {

// Where a path of --files-from goes below -o DIR: the folders between the base and it (its own
// folder for a file); nothing, with why in problem, for one outside the base.
std::optional<std::string> placeBelowBase(const std::string& argument, bool file,
                                          const Options& options, std::string& problem) {
  const std::string& base = options.base.empty() ? options.listFolder : options.base;
  const std::string from = platform::fullPath(base);
  std::string at = platform::fullPath(argument);
  if (file || platform::fileNameOf(at).empty()) at = std::string(platform::folderOf(at));
  // Compared as the system compares names (case folded on Windows).
  const std::string start = platform::foldCase(platform::joinPath(from, ""));
  const std::string folded = platform::foldCase(at);
  if (folded == platform::foldCase(from)) return std::string();
  if (!from.empty() && folded.size() > start.size() && folded.starts_with(start)) {
    return at.substr(platform::joinPath(from, "").size());
  }
  problem = "it lies outside " + base + ", the folder " +
            (options.base.empty() ? std::string("of the list, ") : std::string()) +
            "whose subfolders a listed path keeps below " + options.outputDir +
            " (--base DIR names another)";
  return std::nullopt;
}

}  // namespace

Job jobFor(const std::string& argument, const std::string& relative, const Options& options) {
  std::string outputDir = options.outputDir;
  Job job{.path = argument, .action = actionOf(options.command)};
  // A listed path keeps its folders below the base inside the output folder.
  if (!options.outputDir.empty() && options.listed.contains(argument)) {
    const std::optional<std::string> place =
        placeBelowBase(argument, relative.empty(), options, job.problem);
    if (!place) return job;
    if (!place->empty()) {
      outputDir = platform::joinPath(
          outputDir, platform::withSeparator(*place, platform::separatorOf(outputDir)));
    }
  }
  if (relative.empty()) {
    job.folder = options.outputDir.empty() ? std::string(platform::folderOf(argument)) : outputDir;
  } else {
    const std::string_view below = platform::folderOf(relative);
    job.path = platform::joinPath(argument, relative);
    const std::string& top = options.outputDir.empty() ? argument : outputDir;
    job.folder = below.empty() ? top : platform::joinPath(top, below);
  }
  return job;
}

bool isOwnPictureFolder(const std::string& folder, const Options& options) {
  std::string page = options.pageDir;
  if (options.command == Command::gallery && !options.compare) {
    page = options.outputDir.empty() ? std::string(kDefaultGalleryFolder) : options.outputDir;
  }
  if (page.empty()) return false;
  const std::string_view name = platform::fileNameOf(folder);
  for (const std::string_view pictures : kPictureFolders) {
    if (name == pictures && platform::sameFile(folder, platform::joinPath(page, pictures))) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> filesBelow(const std::string& folder, const Options& options,
                                    std::vector<std::string>* unlisted) {
  std::vector<std::string> files;
  for (Found& file : foundBelow(folder, walkOf(folder, options))) {
    if (file.problem.empty()) {
      files.push_back(std::move(file.relative));
    } else if (unlisted != nullptr) {
      unlisted->push_back(
          (file.relative.empty() ? folder : platform::joinPath(folder, file.relative)) + ": " +
          file.problem);
    }
  }
  return files;
}

namespace {

// One discovery under way: the jobs found so far, and the paths of each file taken, by its real
// path (case folded where the system folds it).
struct Discovery {
  const Options& options;
  std::vector<Job> jobs{};
  MetNames seen{};
  Resolver resolver{};
};

void fail(Discovery& d, const std::string& argument, std::string problem,
          bool nothingFound = false) {
  d.jobs.push_back({.path = argument,
                    .action = actionOf(d.options.command),
                    .problem = std::move(problem),
                    .nothingFound = nothingFound});
}

// A file taken, or its failure when it is a link that leads nowhere; plain: a regular file by
// its folder's listing.
void add(Discovery& d, Job job, bool plain) {
  if (!plain) {
    if (const platform::LinkAt link = platform::linkAt(job.path); link.dangling || link.loop) {
      return fail(d, job.path,
                  "a link to " + link.target +
                      (link.loop ? ", which leads round to itself" : ", which names nothing"));
    }
  }
  job.key = platform::foldCase(resolved(d.resolver, job.path, plain));
  job.sameAs = metBefore(d.seen, job.key, job.path);
  d.jobs.push_back(std::move(job));
}

void takeFound(Discovery& d, const std::string& argument, const std::vector<Found>& found) {
  for (const Found& file : found) {
    if (!file.problem.empty()) {
      fail(d, file.relative.empty() ? argument : platform::joinPath(argument, file.relative),
           file.problem);
      continue;
    }
    add(d, jobFor(argument, file.relative, d.options), file.plain);
  }
}

// A path argument: the file itself, or the files below the folder.
void take(Discovery& d, const std::string& argument) {
  const platform::PathKind kind = platform::kindOf(argument);
  if (kind == platform::PathKind::none) return fail(d, argument, "no such file or folder");
  if (kind != platform::PathKind::folder) return add(d, jobFor(argument, {}, d.options), false);
  const std::vector<Found> found = foundBelow(argument, walkOf(argument, d.options));
  if (found.empty()) {
    std::string message(takenNames(d.options.command));
    message +=
        intoSubfolders(d.options) ? " in it or its subfolders" : " in it (-r looks in subfolders)";
    fail(d, argument, message, true);
  }
  takeFound(d, argument, found);
}

// With -r a pattern's last name is matched in the subfolders too: the files it matches there
// are taken below the folder the pattern names, as a folder's are. The subfolders it matches
// itself were taken whole. matched counts the files taken.
void takeBelowPattern(Discovery& d, const std::string& pattern, std::size_t& matched) {
  const std::string_view name = platform::fileNameOf(pattern);
  const std::string folder(platform::folderOf(pattern));
  const std::vector<std::string> bases =
      hasWildcards(folder) ? expandWildcards(folder) : std::vector<std::string>{folder};
  const char separator = platform::separatorOf(pattern);
  for (const std::string& base : bases) {
    std::vector<platform::FolderEntry> entries;
    if (platform::listFolder(base.empty() ? "." : base, entries).failed()) continue;
    const Walk how{[name](std::string_view entry) { return matchesWildcards(entry, name); }, true,
                   separator, &d.options};
    std::vector<Found> found;
    for (const platform::FolderEntry& entry : entries) {
      if (entry.folder && !matchesWildcards(entry.name, name)) walk(base, entry.name, how, found);
    }
    std::sort(found.begin(), found.end(), byNames);
    matched += found.size();
    takeFound(d, base, found);
  }
}

}  // namespace

std::vector<Job> discover(const Options& options) {
  Discovery d{options};
  for (const std::string& argument : options.paths) {
    if (!platform::expandsWildcards() || !hasWildcards(argument)) {
      take(d, argument);
      continue;
    }
    const std::vector<std::string> matches = expandWildcards(argument);
    for (const std::string& match : matches) take(d, match);
    std::size_t matched = matches.size();
    if (options.recursive && hasWildcards(platform::fileNameOf(argument))) {
      takeBelowPattern(d, argument, matched);
    }
    if (matched == 0) fail(d, argument, "nothing matches this pattern");
  }
  return std::move(d.jobs);
}

}  // namespace texbatch
