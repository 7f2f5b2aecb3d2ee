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
      return "no .tga files";
    case Command::info:
    case Command::gallery:
    case Command::diff:
    case Command::automatic:
      break;
  }
  return "no .img.wpc, .img.xbx or .tga files";
}

// The files of one folder argument that the command takes, by name, relative to the folder.
std::vector<fs::path> filesIn(const fs::path& folder, const Options& options,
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

}  // namespace

std::vector<Job> discover(const Options& options) {
  std::vector<Job> jobs;
  std::map<fs::path, std::string> seen;  // the real path of each file taken, and its path shown
  const fs::path outputDir = toPath(options.outputDir);
  auto fail = [&](const std::string& argument, std::string problem) {
    jobs.push_back({argument, {}, actionOf(options.command), std::move(problem), {}});
  };
  auto add = [&](const fs::path& file, const fs::path& folder) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(file, error)) && !fs::exists(file, error)) {
      fail(toUtf8(file),
           "a link to " + toUtf8(fs::read_symlink(file, error)) + ", which names nothing");
      return;
    }
    fs::path key = fs::weakly_canonical(file, error);
    if (error) key = fs::absolute(file, error).lexically_normal();
    const auto [first, fresh] = seen.emplace(key, toUtf8(file));
    jobs.push_back({toUtf8(file),
                    toUtf8(folder),
                    actionOf(options.command),
                    {},
                    fresh ? std::string() : first->second});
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
      add(path, options.outputDir.empty() ? path.parent_path() : outputDir);
      continue;
    }
    const std::vector<fs::path> files = filesIn(path, options, error);
    if (error) {
      fail(argument, "cannot list this folder: " + error.message());
      continue;
    }
    if (files.empty()) {
      std::string message(takenNames(options.command));
      message += options.recursive ? " in it or its subfolders" : " in it (-r looks in subfolders)";
      fail(argument, message);
    }
    for (const fs::path& relative : files) {
      const fs::path below = relative.parent_path();
      add(path / relative, options.outputDir.empty() ? path / below : outputDir / below);
    }
  }
  return jobs;
}

}  // namespace texbatch
