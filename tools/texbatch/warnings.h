// What an import that replaces an original may lose without a word: the warnings a modder
// should see (and --strict turns into failures).
#pragma once

#include <string>
#include <vector>

#include "convert/convert.h"
#include "formats/img.h"

namespace texbatch {

struct Replacement {
  std::string original;  // the IMG file replaced or exported from
  formats::Variant originalVariant = formats::Variant::pc;
  std::string output;  // the file the import writes, for the wording
  formats::Variant outputVariant = formats::Variant::pc;
};

// The size differs; the original has transparent or translucent pixels and the picture none;
// the output is for the other platform. Nothing when the original cannot be read.
std::vector<std::string> replacementWarnings(const Replacement& replacement,
                                             const convert::Picture& picture);

}  // namespace texbatch
