#include "tools/texbatch/paths.h"

#include <vector>

namespace texbatch {
namespace {

std::string resolveWhole(const std::string& path) {
  std::string real = platform::realPath(path);
  return real.empty() ? path : real;
}

// A name that is resolved with its whole path: "." and "..", and a path that ends in a
// separator, whose last name is the folder before it.
bool resolvedWhole(const std::string& path) {
  const std::string_view name = platform::fileNameOf(path);
  return name.empty() || name == "." || name == "..";
}

// The folder a name lies in, as a path that can be resolved: "." for a bare name.
std::string folderOfName(const std::string& path) {
  const std::string_view folder = platform::folderOf(path);
  return folder.empty() ? std::string(".") : std::string(folder);
}

// Whether the listing of the output's folder tells if a plain file is at its name: true for one,
// false for none, nothing when it cannot tell (a link, or not listed yet).
std::optional<bool> listedFile(Resolver& resolver, const std::string& path) {
  const std::string folder = folderOfName(path);
  const std::lock_guard<std::mutex> hold(resolver.lock);
  Resolver::Listing& listing = resolver.listings[folder];
  if (!listing.listed && ++listing.asked >= kListAfter) {
    listing.listed = true;
    std::vector<platform::FolderEntry> entries;
    if (platform::kindOf(folder) == platform::PathKind::none) {
      listing.usable = true;  // to be made: nothing is in it
    } else if (!platform::listFolder(folder, entries).failed()) {
      listing.usable = true;
      for (const platform::FolderEntry& entry : entries) {
        listing.names.emplace(platform::foldCase(entry.name), entry.file && !entry.link);
      }
    }
  }
  // A name with a "~" may be another's short form on Windows, which no listing shows.
  const std::string name(platform::fileNameOf(path));
  if (!listing.usable || name.find('~') != std::string::npos) return std::nullopt;
  const auto found = listing.names.find(platform::foldCase(name));
  if (found == listing.names.end()) return false;
  if (found->second) return true;
  return std::nullopt;
}

}  // namespace

std::string wholeOnce(Resolver& resolver, const std::string& path) {
  const std::lock_guard<std::mutex> hold(resolver.lock);
  auto known = resolver.wholes.find(path);
  if (known == resolver.wholes.end()) {
    known = resolver.wholes.emplace(path, resolveWhole(path)).first;
  }
  return known->second;
}

std::string resolved(Resolver& resolver, const std::string& path, bool plainName) {
  if (resolvedWhole(path)) return wholeOnce(resolver, path);
  if (!plainName && platform::linkAt(path).link) return resolveWhole(path);
  const std::string folder = folderOfName(path);
  std::string real;
  {
    const std::lock_guard<std::mutex> hold(resolver.lock);
    auto known = resolver.folders.find(folder);
    if (known == resolver.folders.end()) {
      known = resolver.folders.emplace(folder, platform::realPath(folder)).first;
    }
    real = known->second;
  }
  if (real.empty()) return resolveWhole(path);
  return platform::joinPath(real, platform::fileNameOf(path));
}

std::string metBefore(MetNames& met, const std::string& key, const std::string& path) {
  std::vector<std::string>& alike = met[key];
  for (const std::string& earlier : alike) {
    if (platform::sameFile(earlier, path)) return earlier;
  }
  alike.push_back(path);
  return {};
}

std::string resolvedOutput(Resolver& resolver, const std::string& path,
                           std::optional<bool>& exists) {
  exists.reset();
  if (!resolvedWhole(path)) {
    // Neither absent nor a plain file is a link: the folder's resolved form and the name.
    if (const std::optional<bool> known = listedFile(resolver, path)) {
      exists = known;
      return resolved(resolver, path, true);
    }
  }
  const platform::LinkAt link = platform::linkAt(path);
  if (!link.link) exists = platform::kindOf(path) != platform::PathKind::none;
  return resolved(resolver, path, !link.link);
}

std::string outsideThroughLink(const std::string& real, const std::string& folder,
                               Resolver& resolver) {
  const std::string root = wholeOnce(resolver, folder);
  const bool inside =
      real == root ||
      (real.size() > root.size() && real.starts_with(root) &&
       (platform::isSeparator(root.back()) || platform::isSeparator(real[root.size()])));
  return inside ? std::string() : real;
}

}  // namespace texbatch
