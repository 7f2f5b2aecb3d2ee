// The files of two paths paired for comparing, as texbatch diff and the compare page take them:
// by their path below each folder, else by the texture they hold across forms (x.img.wpc with
// x.img.tga or x.img.wpc.tga, see textureKey).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace texbatch {

struct PairSide {
  std::string path;   // to read: the argument, or the folder argument joined with the name
  std::string name;   // as paired and on the page: the path below the folder argument ('/'
                      // between folders), or the argument itself when it names a file
  std::string shown;  // as a report line shows it: name with the separator the folder argument
                      // was typed with
};

struct Pair {
  std::optional<PairSide> before;  // from the first path; none: the file was added
  std::optional<PairSide> after;   // from the second; none: it was removed
};

struct Pairing {
  std::vector<Pair> pairs;  // sorted by the name shown
  std::string problem;      // a path missing or unreadable, or a file with no partner: no pairs
};

// Two files: the pair of them. Two folders: every IMG, TGA and PNG file of each (with `recursive`
// those of the subfolders too), paired. A file and a folder: the file with the folder's file of
// the same name, or of the same texture. page: the folder of the page being made of them, whose
// pictures are no textures of either path.
Pairing pairPaths(const std::string& before, const std::string& after, bool recursive,
                  const std::string& page = {});

// How a pair is named on its card: the one name when both sides have it, else "before ->
// after"; in a report line (shown) with each side's shown name.
std::string pairName(const Pair& pair, bool shown = false);

}  // namespace texbatch
