#include "tools/texbatch/pairs.h"

#include <algorithm>
#include <map>

#include "platform/folders.h"
#include "platform/pathnames.h"
#include "texture/names.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/paths.h"

namespace texbatch {
namespace {

// An empty files list with no problem is valid: it is a folder with nothing to compare.
struct Listing {
  std::vector<PairSide> files;
  std::string problem;
};

// The IMG, TGA and PNG files of a folder argument, or the one file an argument names.
Listing list(const std::string& argument, bool recursive, const std::string& page) {
  Listing listing;
  const platform::PathKind kind = platform::kindOf(argument);
  if (kind == platform::PathKind::none) {
    listing.problem = argument + ": no such file or folder";
    return listing;
  }
  if (kind != platform::PathKind::folder) {
    listing.files.push_back({argument, argument, argument});
    return listing;
  }
  Options options;
  options.command = Command::diff;  // IMG files and pictures alike
  options.paths = {argument};
  options.recursive = recursive;
  options.pageDir = page;
  // Each path found is the argument joined with its path below it.
  const std::size_t start = platform::joinPath(argument, "").size();
  for (const Job& job : discover(options)) {
    // An empty folder is one with every file added or removed, not a fault.
    if (!job.problem.empty()) {
      if (job.problem.starts_with("no ")) continue;
      listing.problem = job.path + ": " + job.problem;  // the folder it is about
      return listing;
    }
    const std::string_view below = std::string_view(job.path).substr(start);
    listing.files.push_back({job.path, platform::withSeparator(below, '/'), std::string(below)});
  }
  return listing;
}

std::string fileName(const std::string& path) {
  return std::string(platform::fileNameOf(path));
}

// A file named on the command line against a folder's files: the one of its name, else the
// first that holds the same texture, both found at the folder's top.
std::optional<PairSide> partner(const std::string& file, const std::vector<PairSide>& folder) {
  const std::string name = fileName(file);
  const std::string key = texture::textureKey(name);
  const PairSide* same = nullptr;
  for (const PairSide& side : folder) {
    if (side.name.find('/') != std::string::npos) continue;
    if (side.name == name) return side;
    if (!same && texture::textureKey(side.name) == key) same = &side;
  }
  return same ? std::optional<PairSide>(*same) : std::nullopt;
}

// Both folders: first the files of one path below both, then the rest by texture, in order.
std::vector<Pair> pairFolders(const std::vector<PairSide>& before,
                              const std::vector<PairSide>& after) {
  std::vector<Pair> pairs;
  std::map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < after.size(); ++i) byName.emplace(after[i].name, i);
  std::vector<bool> taken(after.size());
  std::vector<std::size_t> rest;
  for (const PairSide& side : before) {
    const auto found = byName.find(side.name);
    if (found != byName.end()) {
      taken[found->second] = true;
      pairs.push_back({side, after[found->second]});
    } else {
      rest.push_back(pairs.size());
      pairs.push_back({side, std::nullopt});
    }
  }
  std::multimap<std::string, std::size_t> byTexture;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (!taken[i]) byTexture.emplace(texture::textureKey(after[i].name), i);
  }
  for (const std::size_t at : rest) {
    const auto found = byTexture.find(texture::textureKey(pairs[at].before->name));
    if (found == byTexture.end()) continue;
    taken[found->second] = true;
    pairs[at].after = after[found->second];
    byTexture.erase(found);
  }
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (!taken[i]) pairs.push_back({std::nullopt, after[i]});
  }
  const auto shown = [](const Pair& p) { return p.before ? p.before->name : p.after->name; };
  std::stable_sort(pairs.begin(), pairs.end(),
                   [&](const Pair& x, const Pair& y) { return shown(x) < shown(y); });
  return pairs;
}

}  // namespace

Pairing pairPaths(const std::string& before, const std::string& after, bool recursive,
                  const std::string& page) {
  Pairing pairing;
  const Listing a = list(before, recursive, page);
  const Listing b = list(after, recursive, page);
  pairing.problem = !a.problem.empty() ? a.problem : b.problem;
  if (!pairing.problem.empty()) return pairing;
  const bool aFolder = platform::kindOf(before) == platform::PathKind::folder;
  const bool bFolder = platform::kindOf(after) == platform::PathKind::folder;
  if (aFolder && bFolder) {
    pairing.pairs = pairFolders(a.files, b.files);
  } else if (!aFolder && !bFolder) {
    pairing.pairs.push_back({a.files.front(), b.files.front()});
  } else {
    const PairSide& file = aFolder ? b.files.front() : a.files.front();
    const std::optional<PairSide> other = partner(file.path, aFolder ? a.files : b.files);
    if (!other) {
      pairing.problem = (aFolder ? before : after) + " holds no " + fileName(file.path) +
                        " nor another form of its texture";
    } else {
      pairing.pairs.push_back(aFolder ? Pair{other, file} : Pair{file, other});
    }
  }
  return pairing;
}

std::string pairName(const Pair& pair, bool shown) {
  const auto name = [shown](const PairSide& side) { return shown ? side.shown : side.name; };
  if (!pair.before) return name(*pair.after);
  if (!pair.after || pair.after->name == pair.before->name) return name(*pair.before);
  return name(*pair.before) + " -> " + name(*pair.after);
}

}  // namespace texbatch
