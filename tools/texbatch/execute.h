// The second pass: each planned file converted (or, for info, read), as texout and texin would
// convert it, and its outcome.
#pragma once

#include "tools/texbatch/options.h"
#include "tools/texbatch/outcome.h"
#include "tools/texbatch/plan.h"

namespace texbatch {

// Never throws: a failure of any kind is the file's outcome.
Outcome execute(const Plan& plan, const Options& options);

}  // namespace texbatch
