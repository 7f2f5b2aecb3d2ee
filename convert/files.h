// File to file as texout and texin convert: the input read once (and closed) before the output
// is written whole or not at all beside its path, an unpaletted body copied rather than held
// twice; and texout's and texin's output names.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "convert/report.h"
#include "formats/img.h"

namespace convert {

// Told of the report once the header has been judged (refused, or its details known, before
// any pixel work, which takes seconds for the largest images), and not again; the finished
// report is the file function's result.
using Told = std::function<void(const Report& report)>;

// An empty outPath converts and writes nothing. report.outputPath names the file written.
Report exportFile(const std::string& inPath, const std::string& outPath, formats::Variant variant,
                  const Told& told = {});
Report importFile(const std::string& inPath, const std::string& outPath, formats::Variant variant,
                  bool paletted, const Told& told = {});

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
