// texbatch --register / --unregister: Explorer's thumbnails of the textures, drawn by
// texthumb.dll beside texbatch.exe, for the user who runs it.
#pragma once

#include "tools/texbatch/options.h"

namespace texbatch {

// The file Explorer loads; it ships beside texbatch.exe.
inline constexpr char kThumbnailServer[] = "texthumb.dll";

// One line of what was done, or why not; exit status 0, or 1 when it failed.
int runRegistration(const Options& options);

}  // namespace texbatch
