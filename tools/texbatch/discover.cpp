#include "tools/texbatch/discover.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "platform/folders.h"
#include "texture/names.h"
#include "texture/words.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/wildcards.h"

namespace texbatch {
namespace {

namespace fs = std::filesystem;
using texture::isImgName;
using texture::isTgaName;

Action actionOf(Command command) {
  switch (command) {
    case Command::exportImg:
      return Action::exportImg;
    case Command::importTga:
    case Command::watch:
      return Action::importTga;
    case Command::info:
      return Action::info;
    case Command::gallery:
      return Action::gallery;
    case Command::diff:
    case Command::thumbnail:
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
    case Command::importTga:
    case Command::watch:
      return isTgaName(name);
    case Command::info:
    case Command::gallery:
    case Command::diff:
    case Command::thumbnail:
    case Command::automatic:
      break;
  }
  return isImgName(name) || isTgaName(name);
}

std::string_view takenNames(Command command) {
  switch (command) {
    case Command::exportImg:
    case Command::history:
    case Command::undo:
      return "no .img.wpc or .img.xbx files";
    case Command::importTga:
    case Command::watch:
      return "no .tga files";
    case Command::info:
    case Command::gallery:
    case Command::diff:
    case Command::thumbnail:
    case Command::automatic:
      break;
  }
  return "no .img.wpc, .img.xbx or .tga files";
}

// What a walk through a folder argument finds, relative to that folder: a file the command
// takes, or a folder that could not be listed, with why.
struct Found {
  fs::path relative;
  std::string problem;
  bool plain = false;  // a regular file by the listing, no link: nothing to look at again
  bool operator<(const Found& other) const { return relative < other.relative; }
};

// The folder's files that the command takes and, with -r, those of its subfolders. A folder
// that cannot be listed is found with its problem, never passed over.
void walk(const fs::path& folder, const fs::path& relative, const Options& options,
          std::vector<Found>& found) {
  std::vector<platform::FolderEntry> entries;
  if (const platform::FileError error = platform::listFolder(toUtf8(folder / relative), entries);
      error.failed()) {
    found.push_back({relative, "cannot list this folder: " + texture::systemWords(error)});
    return;
  }
  for (const platform::FolderEntry& entry : entries) {
    // A link that names nothing is taken too, so that its report line says so.
    if ((entry.file || entry.dangling) && takes(options.command, entry.name)) {
      found.push_back({relative / toPath(entry.name), {}, entry.file && !entry.link});
    } else if (entry.folder && options.recursive) {
      walk(folder, relative / toPath(entry.name), options, found);
    }
  }
}

}  // namespace

namespace {

// Where a path of --files-from goes below -o DIR: the folders between the base and it (its own
// folder for a file); nothing, with why in problem, for one outside the base.
std::optional<fs::path> placeBelowBase(const std::string& argument, bool file,
                                       const Options& options, std::string& problem) {
  const std::string& base = options.base.empty() ? options.listFolder : options.base;
  std::error_code error;
  const fs::path from = fs::absolute(toPath(base), error).lexically_normal();
  fs::path at = fs::absolute(toPath(argument), error).lexically_normal();
  if (file || !at.has_filename()) at = at.parent_path();
  fs::path place = at == from ? fs::path() : at.lexically_relative(from);
  if (place == ".") place.clear();
  if ((place.empty() && at != from) || (!place.empty() && *place.begin() == "..")) {
    problem = "it lies outside " + base + ", the folder " +
              (options.base.empty() ? std::string("of the list, ") : std::string()) +
              "whose subfolders a listed path keeps below " + options.outputDir +
              " (--base DIR names another)";
    return std::nullopt;
  }
  return place;
}

}  // namespace

Job jobFor(const std::string& argument, const fs::path& relative, const Options& options) {
  const fs::path path = toPath(argument);
  fs::path outputDir = toPath(options.outputDir);
  Job job{argument, {}, actionOf(options.command), {}, {}, false, {}};
  // A listed path keeps its folders below the base inside the output folder.
  if (!options.outputDir.empty() && options.listed.contains(argument)) {
    const std::optional<fs::path> place =
        placeBelowBase(argument, relative.empty(), options, job.problem);
    if (!place) return job;
    outputDir /= *place;
  }
  if (relative.empty()) {
    job.folder = toUtf8(options.outputDir.empty() ? path.parent_path() : outputDir);
  } else {
    const fs::path below = relative.parent_path();
    job.path = toUtf8(path / relative);
    job.folder = toUtf8(options.outputDir.empty() ? path / below : outputDir / below);
  }
  return job;
}

std::vector<fs::path> filesBelow(const std::string& folder, const Options& options) {
  std::vector<Found> found;
  walk(toPath(folder), {}, options, found);
  std::sort(found.begin(), found.end());
  std::vector<fs::path> files;
  for (Found& file : found) {
    if (file.problem.empty()) files.push_back(std::move(file.relative));
  }
  return files;
}

std::vector<Job> discover(const Options& options) {
  std::vector<Job> jobs;
  // The real path of each file taken, case folded where the system folds it, and its path shown.
  std::map<std::string, std::string> seen;
  auto fail = [&](const std::string& argument, std::string problem, bool nothingFound = false) {
    jobs.push_back(
        {argument, {}, actionOf(options.command), std::move(problem), {}, nothingFound, {}});
  };
  Resolver resolver;
  auto add = [&](Job job, bool plain) {
    const fs::path file = toPath(job.path);
    std::error_code error;
    const fs::file_status status =
        plain ? fs::file_status(fs::file_type::regular) : fs::symlink_status(file, error);
    if (fs::is_symlink(status)) {
      std::error_code missing;
      if (!fs::exists(file, missing)) {
        const bool loop = missing == std::errc::too_many_symbolic_link_levels;
        fail(job.path, "a link to " + toUtf8(fs::read_symlink(file, missing)) +
                           (loop ? ", which leads round to itself" : ", which names nothing"));
        return;
      }
    }
    job.key = platform::foldCase(toUtf8(resolved(resolver, file, status, error)));
    const auto [first, fresh] = seen.emplace(job.key, job.path);
    if (!fresh) job.sameAs = first->second;
    jobs.push_back(std::move(job));
  };

  auto take = [&](const std::string& argument) {
    const fs::path path = toPath(argument);
    const platform::PathKind kind = platform::kindOf(argument);
    if (kind == platform::PathKind::none) return fail(argument, "no such file or folder");
    if (kind != platform::PathKind::folder) {
      return add(jobFor(argument, {}, options), false);
    }
    std::vector<Found> found;
    walk(path, {}, options, found);
    std::sort(found.begin(), found.end());
    if (found.empty()) {
      std::string message(takenNames(options.command));
      message += options.recursive ? " in it or its subfolders" : " in it (-r looks in subfolders)";
      fail(argument, message, true);
    }
    for (const Found& file : found) {
      if (!file.problem.empty()) {
        fail(file.relative.empty() ? argument : toUtf8(path / file.relative), file.problem);
        continue;
      }
      add(jobFor(argument, file.relative, options), file.plain);
    }
  };

  for (const std::string& argument : options.paths) {
    if (!platform::expandsWildcards() || !hasWildcards(argument)) {
      take(argument);
      continue;
    }
    const std::vector<std::string> matches = expandWildcards(argument);
    if (matches.empty()) fail(argument, "nothing matches this pattern");
    for (const std::string& match : matches) take(match);
  }
  return jobs;
}

}  // namespace texbatch
