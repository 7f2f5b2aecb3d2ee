#include "tools/texbatch/discover.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "tools/texbatch/names.h"
#include "tools/texbatch/paths.h"

namespace texbatch {
namespace {

namespace fs = std::filesystem;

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
    case Command::automatic:
      break;
  }
  return Action::none;
}

bool takes(Command command, std::string_view name) {
  switch (command) {
    case Command::exportImg:
      return isImgName(name);
    case Command::importTga:
    case Command::watch:
      return isTgaName(name);
    case Command::info:
    case Command::gallery:
    case Command::diff:
    case Command::automatic:
      break;
  }
  return isImgName(name) || isTgaName(name);
}

std::string_view takenNames(Command command) {
  switch (command) {
    case Command::exportImg:
      return "no .img.wpc or .img.xbx files";
    case Command::importTga:
    case Command::watch:
      return "no .tga files";
    case Command::info:
    case Command::gallery:
    case Command::diff:
    case Command::automatic:
      break;
  }
  return "no .img.wpc, .img.xbx or .tga files";
}

}  // namespace

std::vector<fs::path> filesBelow(const fs::path& folder, const Options& options,
                                 std::error_code& error) {
  std::vector<fs::path> found;
  auto consider = [&](const fs::directory_entry& entry) {
    std::error_code ignored;
    // A link that names nothing is taken too, so that its report line says so.
    const bool dangling = entry.is_symlink(ignored) && !entry.exists(ignored);
    if ((entry.is_regular_file(ignored) || dangling) &&
        takes(options.command, toUtf8(entry.path().filename()))) {
      found.push_back(entry.path().lexically_relative(folder));
    }
  };
  const auto skip = fs::directory_options::skip_permission_denied;
  if (options.recursive) {
    for (fs::recursive_directory_iterator it(folder, skip, error), end; !error && it != end;
         it.increment(error)) {
      consider(*it);
    }
  } else {
    for (fs::directory_iterator it(folder, skip, error), end; !error && it != end;
         it.increment(error)) {
      consider(*it);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

Job jobFor(const std::string& argument, const fs::path& relative, const Options& options) {
  const fs::path path = toPath(argument);
  const fs::path outputDir = toPath(options.outputDir);
  Job job{argument, {}, actionOf(options.command), {}, {}};
  if (relative.empty()) {
    job.folder = toUtf8(options.outputDir.empty() ? path.parent_path() : outputDir);
  } else {
    const fs::path below = relative.parent_path();
    job.path = toUtf8(path / relative);
    job.folder = toUtf8(options.outputDir.empty() ? path / below : outputDir / below);
  }
  return job;
}

std::vector<Job> discover(const Options& options) {
  std::vector<Job> jobs;
  std::map<fs::path, std::string> seen;  // the real path of each file taken, and its path shown
  auto fail = [&](const std::string& argument, std::string problem, bool nothingFound = false) {
    jobs.push_back({argument, {}, actionOf(options.command), std::move(problem), {}, nothingFound});
  };
  auto add = [&](const std::string& argument, const fs::path& relative) {
    Job job = jobFor(argument, relative, options);
    const fs::path file = toPath(job.path);
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(file, error)) && !fs::exists(file, error)) {
      fail(job.path,
           "a link to " + toUtf8(fs::read_symlink(file, error)) + ", which names nothing");
      return;
    }
    fs::path key = fs::weakly_canonical(file, error);
    if (error) key = fs::absolute(file, error).lexically_normal();
    const auto [first, fresh] = seen.emplace(key, job.path);
    if (!fresh) job.sameAs = first->second;
    jobs.push_back(std::move(job));
  };

  for (const std::string& argument : options.paths) {
    const fs::path path = toPath(argument);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
      fail(argument, "no such file or folder");
      continue;
    }
    if (!fs::is_directory(status)) {
      add(argument, {});
      continue;
    }
    const std::vector<fs::path> files = filesBelow(path, options, error);
    if (error) {
      fail(argument, "cannot list this folder: " + error.message());
      continue;
    }
    if (files.empty()) {
      std::string message(takenNames(options.command));
      message += options.recursive ? " in it or its subfolders" : " in it (-r looks in subfolders)";
      fail(argument, message, true);
    }
    for (const fs::path& relative : files) add(argument, relative);
  }
  return jobs;
}

}  // namespace texbatch
