// One batch: the files found, planned, converted on a pool of threads and reported in order.
#pragma once

#include "tools/texbatch/options.h"

namespace texbatch {

// The exit status: 0 when every file was converted, 1 when any failed.
int runBatch(const Options& options);

}  // namespace texbatch
