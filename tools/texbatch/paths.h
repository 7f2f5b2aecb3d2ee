// How texbatch tells whether two names are one file, and where a path really leads. Paths are
// UTF-8 strings, parted and joined by platform/pathnames.h and resolved by the platform's own
// calls (on Windows the wide long-form ones, so that a path of any length is found).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/pathnames.h"
#include "platform/utf8_paths.h"
#include "texture/plan.h"

namespace texbatch {

using platform::toPath;
using platform::toUtf8;

// Paths in the resolved form that tells whether two names are one file (platform::realPath). A
// batch names thousands of files in a few folders, and resolving each name looks at every
// folder of its path: here each folder is resolved once, and a name on its own only when it is a
// link (or cannot be looked at), which costs one look a file.
struct Resolver {
  std::mutex lock;  // planning resolves on many threads at once
  std::map<std::string, std::string> folders;
  std::map<std::string, std::string> wholes;  // names resolved whole
  // The output folders: how many names were asked of each, and, once that is enough to pay for
  // it, what it holds (see resolvedOutput).
  struct Listing {
    unsigned asked = 0;
    bool listed = false;
    bool usable = false;                // listed to its end, or known to be missing
    std::map<std::string, bool> names;  // case folded: true for a regular file, no link
  };
  std::map<std::string, Listing> listings;
  texture::FolderNames names;  // where imports look for their originals
};

// A folder is listed once this many of its names have been asked: a batch's outputs then cost
// no look at the files each, and a run of a few files into a large folder lists nothing.
inline constexpr unsigned kListAfter = 8;

// The path resolved as a whole, once for the batch.
std::string wholeOnce(Resolver& resolver, const std::string& path);

// The path's resolved form. plainName tells that its last name is known to be no link (the
// folder's listing said so), which spares a look at it.
std::string resolved(Resolver& resolver, const std::string& path, bool plainName = false);

// The output's resolved form, as resolved gives it, and whether a file is at its name, which an
// output that is not a link takes from its folder's listing once many of its names were asked.
// exists is left empty when that is not known: a link, or a name that could not be looked at.
std::string resolvedOutput(Resolver& resolver, const std::string& path,
                           std::optional<bool>& exists);

// The names a run has met, by their key (the resolved form, case folded): names that fold
// alike are one file only where the system says so (a case-sensitive folder on Windows tells
// SKY.tga and sky.tga apart).
using MetNames = std::map<std::string, std::vector<std::string>>;

// The name under which the file at path was met before, or empty when it is new (then it is
// noted under key).
std::string metBefore(MetNames& met, const std::string& key, const std::string& path);

// Where a path meant to lie inside folder really goes, with the links at it and at the folders
// between followed: empty while that stays inside the folder (itself a link or not), else the
// place outside it. real is the path's resolved form.
std::string outsideThroughLink(const std::string& real, const std::string& folder,
                               Resolver& resolver);

}  // namespace texbatch
