// The first pass over a batch: what each file is, what becomes of it and where its output goes,
// decided from names and headers before any pixel is read; then the clashes between files.
#pragma once

#include <string>
#include <vector>

#include "formats/img.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/outcome.h"

namespace texbatch {

struct Plan {
  Outcome outcome;       // input, action, output and what is known so far
  bool pending = false;  // still to be converted or read; otherwise outcome is final
  std::string folder;    // the output's folder
  formats::Variant variant = formats::Variant::pc;
  bool paletted = false;  // import: paletted output
};

Plan planJob(const Job& job, const Options& options);

// In the order of the batch: an output that another file of the batch also writes, or that is
// itself an input of the batch, fails the later file, so that no run overwrites its own work
// or an edited TGA it is about to read.
void refuseClashes(std::vector<Plan>& plans);

}  // namespace texbatch
