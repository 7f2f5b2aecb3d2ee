// texbatch watch: the TGAs and PNGs below the paths brought up to date as import would, then
// imported again each time one is saved, until the user stops it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/watch.h"
#include "tools/texbatch/options.h"

namespace texbatch {

// 0 once the user stopped the watch; 1 when it could not start or the system's watch broke.
int runWatch(const Options& options);

// What an edit hands its watch: the game file each picture (TGA or PNG) of its work folder was
// exported from, and the stamp of each game file as it was exported, which the watch replaces
// without -f.
struct Exported {
  std::string work;                          // the work folder (options.paths of the watch)
  std::map<std::string, std::string> games;  // by the picture's path, lexically normal
  std::map<std::string, platform::FileStamp> stamps;         // by the game file's path
  std::map<std::string, platform::FileStamp> pictureStamps;  // each as exported, by its path
  std::function<void()> opened;    // told once the work folder is watched, before any save is read
  std::vector<std::string> paths;  // the edit's own paths: --page names its cards below them
};

// The key of a path in Exported::games.
std::string exportedKey(const std::string& tga);

// An edit's watch of its work folder, with runWatch's status: no first pass (the pictures are
// the game files' own); each save of an exported picture is imported over its game file, with
// that file's platform and palette, and reported by its name in the work folder.
int watchExported(const Options& options, const Exported& exported);

}  // namespace texbatch
