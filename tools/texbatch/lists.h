// --files-from: the paths a packer or a script hands over in a file, one a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/texbatch/options.h"

namespace texbatch {

// The paths of a list's text: one a line, LF or CR LF, a UTF-8 byte order mark at its start
// and empty lines ignored; a line is otherwise taken as it is (spaces included).
std::vector<std::string> pathsOfList(std::string_view text);

// Adds the paths of options.filesFrom (a file, or "-" for standard input) to options.paths, and
// to options.listed, with the list's folder in options.listFolder. Returns the usage error when
// the list cannot be read or no path is left, else nothing.
std::string addPathList(Options& options);

}  // namespace texbatch
