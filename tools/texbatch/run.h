// One batch: the files found, planned, converted on a pool of threads and reported in order.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/texbatch/discover.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/plan.h"

namespace texbatch {

// Every job planned, all before anything is written, and the clashes between them refused. With
// holding the plans keep small inputs' bytes for their conversions (Plan::held); a watch keeps
// none, since it stamps each file as its conversion begins.
std::vector<Plan> planAll(const std::vector<Job>& jobs, const Options& options,
                          Holding* holding = nullptr);

// The memory that converting the planned file takes at most, for the pool's budget.
uint64_t planCost(const Plan& plan);

// The exit status: 0 when every file was converted, 1 when any failed.
int runBatch(const Options& options);

}  // namespace texbatch
