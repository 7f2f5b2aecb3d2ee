// texbatch edit: from the game files to the paint program and back in one command. The files are
// exported into a work folder, opened in the editor, and each save is imported over its game
// file, with that file's platform and palette, until the user stops it.
#pragma once

#include <string>
#include <vector>

#include "tools/texbatch/options.h"

namespace texbatch {

// The work folder of an edit of the paths: --work DIR, else one of the mod's own in the user's
// cache folder, named after the first path and told from others by a digest of all of them.
// Empty, with why in problem, when the system names no cache folder.
std::string workFolderOf(const Options& options, std::string& problem);

// The editor's command: --editor CMD, else TEXBATCH_EDITOR, else VISUAL; empty for the
// system's own program for the pictures (TGA or PNG files).
std::string editorOf(const Options& options);

// 0 once the user stopped the edit; 1 when nothing could be exported or the watch could not
// start; 2 for a wrong setting in the environment.
int runEdit(const Options& options);

}  // namespace texbatch
