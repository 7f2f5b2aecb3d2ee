// texout's and texin's output names, which their shell makes from the input's before it calls
// the file functions of convert/convert.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace convert {

// Output names replace characters counted from the end of the input path; the ending itself is
// never examined. texout: the last three characters become "tga". texin: they become "wpc" or
// "xbx", and the fifth from the end becomes "2". Characters are counted as the system counts
// them in a path (platform::characterStart); namesOutput says whether the input has enough. An
// input with fewer characters names no output: the name made from it is empty.
inline constexpr std::size_t kMinExportPath = 3;
inline constexpr std::size_t kMinImportPath = 5;
bool namesOutput(std::string_view input, std::size_t characters);
std::string exportName(std::string_view input);
std::string importName(std::string_view input, bool pc);

}  // namespace convert
