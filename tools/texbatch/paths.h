// How texbatch tells whether two names are one file, and where a path really leads.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/folders.h"
#include "platform/utf8_paths.h"
#include "texture/plan.h"

namespace texbatch {

using platform::toPath;
using platform::toUtf8;

// Paths in the resolved form that tells whether two names are one file: fs::weakly_canonical's,
// or the absolute form where that fails. A batch names thousands of files in a few folders, and
// resolving each name walks every folder of its path: here each folder is resolved once, and a
// name on its own only when it is a link (or cannot be looked at), which costs one look a file.
struct Resolver {
  std::mutex lock;  // planning resolves on many threads at once
  std::map<std::filesystem::path, std::filesystem::path> folders;
  std::map<std::filesystem::path, std::filesystem::path> wholes;  // names resolved whole
  // The output folders: how many names were asked of each, and, once that is enough to pay for
  // it, what it holds (see resolvedOutput).
  struct Listing {
    unsigned asked = 0;
    bool listed = false;
    bool usable = false;                // listed to its end, or known to be missing
    std::map<std::string, bool> names;  // case folded: true for a regular file, no link
  };
  std::map<std::filesystem::path, Listing> listings;
  texture::FolderNames names;  // where imports look for their originals
};

inline std::filesystem::path resolveWhole(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
  if (error) full = std::filesystem::absolute(path, error).lexically_normal();
  return full;
}

// A name weakly_canonical has to resolve whole: a bare one it leaves relative when it does not
// exist. Such a name is mostly the -o folder, which every output of the batch is checked against.
inline bool resolvedWhole(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  return name.empty() || name == "." || name == ".." || !path.has_parent_path();
}

inline std::filesystem::path wholeOnce(Resolver& resolver, const std::filesystem::path& path) {
  const std::lock_guard<std::mutex> hold(resolver.lock);
  auto known = resolver.wholes.find(path);
  if (known == resolver.wholes.end()) {
    known = resolver.wholes.emplace(path, resolveWhole(path)).first;
  }
  return known->second;
}

// status is the name's own (fs::symlink_status), when the caller has looked at it already.
inline std::filesystem::path resolved(Resolver& resolver, const std::filesystem::path& path,
                                      std::filesystem::file_status status,
                                      const std::error_code& error) {
  namespace fs = std::filesystem;
  if (resolvedWhole(path)) return wholeOnce(resolver, path);
  if (fs::is_symlink(status) || (error && status.type() != fs::file_type::not_found)) {
    return resolveWhole(path);
  }
  const fs::path folder = path.parent_path();
  const std::lock_guard<std::mutex> hold(resolver.lock);
  auto known = resolver.folders.find(folder);
  if (known == resolver.folders.end()) {
    std::error_code failed;
    fs::path full = fs::weakly_canonical(folder, failed);
    if (failed) return resolveWhole(path);
    known = resolver.folders.emplace(folder, std::move(full)).first;
  }
  return (known->second / path.filename()).lexically_normal();
}

inline std::filesystem::path resolved(Resolver& resolver, const std::filesystem::path& path) {
  if (resolvedWhole(path)) return wholeOnce(resolver, path);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return resolved(resolver, path, status, error);
}

// A folder is listed once this many of its names have been asked: a batch's outputs then cost
// no look at the files each, and a run of a few files into a large folder lists nothing.
inline constexpr unsigned kListAfter = 8;

// The output's resolved form, as resolved gives it, and whether a file is at its name, which an
// output that is not a link takes from its folder's listing. exists is left empty when that is
// not known: a link, or a name that could not be looked at.
inline std::filesystem::path resolvedOutput(Resolver& resolver, const std::filesystem::path& path,
                                            std::optional<bool>& exists) {
  namespace fs = std::filesystem;
  exists.reset();
  const fs::path folder = path.parent_path();
  if (!resolvedWhole(path)) {
    std::optional<bool> known;
    {
      const std::lock_guard<std::mutex> hold(resolver.lock);
      Resolver::Listing& listing = resolver.listings[folder];
      if (!listing.listed && ++listing.asked >= kListAfter) {
        listing.listed = true;
        std::vector<platform::FolderEntry> entries;
        if (platform::kindOf(toUtf8(folder)) == platform::PathKind::none) {
          listing.usable = true;  // to be made: nothing is in it
        } else if (!platform::listFolder(toUtf8(folder), entries).failed()) {
          listing.usable = true;
          for (const platform::FolderEntry& entry : entries) {
            listing.names.emplace(platform::foldCase(entry.name), entry.file && !entry.link);
          }
        }
      }
      // A name with a "~" may be another's short form on Windows, which no listing shows.
      const std::string name = toUtf8(path.filename());
      if (listing.usable && name.find('~') == std::string::npos) {
        const auto found = listing.names.find(platform::foldCase(name));
        if (found == listing.names.end()) {
          known = false;
        } else if (found->second) {
          known = true;
        }
      }
    }
    if (known) {
      // Neither absent nor a plain file is a link: the folder's resolved form and the name.
      std::error_code error;
      const fs::path real =
          resolved(resolver, path, fs::file_status(fs::file_type::not_found), error);
      exists = known;
      return real;
    }
  }
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (!fs::is_symlink(status) && (!error || status.type() == fs::file_type::not_found)) {
    exists = fs::exists(status);
  }
  return resolved(resolver, path, status, error);
}

// Where a path meant to lie inside folder really goes, with the links at it and at the folders
// between followed: empty while that stays inside the folder (itself a link or not), else the
// place outside it. real is the path's resolved form.
inline std::string outsideThroughLink(const std::filesystem::path& real, const std::string& folder,
                                      Resolver& resolver) {
  const std::filesystem::path root = wholeOnce(resolver, toPath(folder));
  const std::filesystem::path below = real.lexically_relative(root);
  if (!below.empty() && *below.begin() != "..") return {};
  return toUtf8(real);
}

inline std::string outsideThroughLink(const std::string& path, const std::string& folder,
                                      Resolver& resolver) {
  return outsideThroughLink(resolved(resolver, toPath(path)), folder, resolver);
}

}  // namespace texbatch
