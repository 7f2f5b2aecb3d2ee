// The converters' one edge to the file system: the input is opened and read in full (and closed)
// before the output is created, the output is written whole or not at all, and its name is made
// from the input's. Everything between works in memory (convert/export.h, convert/import.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/report.h"
#include "formats/img.h"

namespace convert {

// Told of the report as it grows: once the header has been judged (refused, or its details
// known, before any pixel work, which takes seconds for the largest images), and not again; the
// finished report is the file function's result. update may be empty.
struct Progress {
  void (*update)(const Report& report, void* context) = nullptr;
  void* context = nullptr;
};

// texout's conversion of one file; the TGA is written beside it (exportName).
Report exportFile(const std::string& path, formats::Variant variant, Progress progress = {});

// texin's conversion of one file; the IMG is written beside it (importName).
Report importFile(const std::string& path, formats::Variant variant, bool compressed,
                  Progress progress = {});

// Output names replace characters counted from the end of the input path; the ending itself is
// never examined. texout: the last three characters become "tga". texin: they become "wpc" or
// "xbx", and the fifth from the end becomes "2". Characters are counted as the system counts
// them in a path (platform::characterStart); namesOutput says whether the input has enough.
inline constexpr std::size_t kMinExportPath = 3;
inline constexpr std::size_t kMinImportPath = 5;
bool namesOutput(std::string_view input, std::size_t characters);
std::string exportName(std::string_view input);
std::string importName(std::string_view input, bool pc);

}  // namespace convert
