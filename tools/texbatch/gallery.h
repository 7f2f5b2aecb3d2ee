// texbatch gallery: every texture of the paths as one web page that any browser opens offline,
// DIR/index.html with a thumbnail and a full-size PNG of each texture in DIR/thumbs and DIR/full.
#pragma once

#include <string>
#include <vector>

#include "tools/texbatch/options.h"

namespace texbatch {

// The exit status: 0 when every file was shown, 1 when any could not be read or the gallery
// could not be written.
int runGallery(const Options& options);

// Makes the gallery's folders ready (see runGallery's order) and gives the pictures the earlier
// page there linked to. An index.html, thumbs or full folder that no gallery of ours left there
// is kept unless force. Returns what stopped it, or nothing.
std::string prepareGalleryFolder(const std::string& folder, bool force,
                                 std::vector<std::string>& earlier);

// Once the new page is in place: the earlier gallery's pictures that it no longer links to.
// links: the new page's, relative to folder.
void removeUnlinked(const std::vector<std::string>& earlier, const std::string& folder,
                    const std::vector<std::string>& links);

}  // namespace texbatch
