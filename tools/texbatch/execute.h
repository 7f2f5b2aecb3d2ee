// The second pass: each planned file converted (or, for info, read), as texout and texin would
// convert it, and its outcome.
#pragma once

#include "tools/texbatch/history.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/outcome.h"
#include "tools/texbatch/plan.h"
#include "tools/texbatch/writing.h"

namespace texbatch {

// Never throws: a failure of any kind is the file's outcome.
// An output that exists and holds exactly the bytes of the conversion is left alone and the
// file is unchanged; one that differs is the file's failure unless options.force, with the
// fault platform::FileFault::exists.
// keeper, when given, keeps the bytes of each game file that an import replaces (history.h).
Outcome execute(const Plan& plan, const Options& options, MadeFolders* made = nullptr,
                Keeper* keeper = nullptr);

}  // namespace texbatch
