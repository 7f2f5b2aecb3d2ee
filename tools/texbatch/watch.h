// texbatch watch: the TGAs below the paths brought up to date as import would, then imported
// again each time one is saved, until the user stops it.
#pragma once

#include "tools/texbatch/options.h"

namespace texbatch {

// 0 once the user stopped the watch; 1 when it could not start or the system's watch broke.
int runWatch(const Options& options);

}  // namespace texbatch
