// texbatch gallery: every texture of the paths as one web page that any browser opens offline,
// DIR/index.html with a thumbnail and a full-size PNG of each texture in DIR/thumbs and DIR/full.
#pragma once

#include <string>

#include "tools/texbatch/options.h"

namespace texbatch {

// The exit status: 0 when every file was shown, 1 when any could not be read or the gallery
// could not be written.
int runGallery(const Options& options);

// Clears the pictures of an earlier gallery in folder (thumbs/ and full/, made again empty);
// an index.html, thumbs or full folder that no gallery of ours left there is kept unless force.
// Returns what stopped it, or nothing.
std::string prepareGalleryFolder(const std::string& folder, bool force);

}  // namespace texbatch
