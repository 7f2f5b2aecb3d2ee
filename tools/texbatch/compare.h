// texbatch gallery --compare A B: a page of what changed between two paths, paired as texbatch
// diff pairs them; a card per changed, added and removed texture (the unchanged ones counted,
// and shown on request) with its picture before, after, and the pixels that differ marked.
#pragma once

#include "tools/texbatch/options.h"

namespace texbatch {

// The exit status: 0 when every file was read and the page written, 1 when any file could not
// be read or the page not written, 2 when the paths cannot be compared.
int runCompareGallery(const Options& options);

}  // namespace texbatch
