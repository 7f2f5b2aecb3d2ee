// texbatch thumbnail IN OUT [SIZE]: what a file manager's thumbnailer runs for each texture it
// shows (texture/thumbnail.h draws it).
#pragma once

#include "tools/texbatch/options.h"

namespace texbatch {

// OUT written whole, or not at all; nothing is printed when it is. Exit status 0, or 1 with one
// line on standard error saying why.
int runThumbnail(const Options& options);

}  // namespace texbatch
