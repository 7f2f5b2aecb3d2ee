// --files-from: the paths a packer or a script hands over in a file, one a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/texbatch/options.h"

namespace texbatch {

// The paths of a list: one a line, LF or CR LF; empty lines ignored; a line is otherwise taken
// as it is (spaces included). The list is read as the programs that make lists write it: UTF-16
// after its byte order mark (Notepad's "Unicode", PowerShell 5's `>`), UTF-8 with or without its
// mark, else text in the console's code page (cmd's `dir /b > list.txt`; on Linux the bytes
// themselves). A line that still cannot be read stops the reading: problem then names it by its
// number and says why, and paths holds the lines before it.
struct PathList {
  std::vector<std::string> paths;
  std::string problem;
};
PathList pathsOfList(std::string_view bytes);

// Adds the paths of options.filesFrom (a file, or "-" for standard input) to options.paths, and
// to options.listed, with the list's folder in options.listFolder. Returns the usage error when
// the list cannot be read or no path is left, else nothing.
std::string addPathList(Options& options);

// The paths as the system reads them (platform::asOpened): on Windows "wall.img.wpc." is
// wall.img.wpc, whose output is then named from that name, not wall.img.wpc..tga.
void takePathsAsOpened(Options& options);

}  // namespace texbatch
