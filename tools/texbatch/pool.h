// Runs the jobs of a batch on several threads and hands their outcomes back in the order of the
// jobs, so that a report reads the same for any number of threads.
#pragma once

#include <cstddef>
#include <functional>

#include "tools/texbatch/outcome.h"

namespace texbatch {

struct PoolCalls {
  std::function<Outcome(std::size_t index)> work;   // on any thread
  std::function<void(Outcome& outcome)> deliver;    // on the caller's, in order
  std::function<void(std::size_t delivered)> tick;  // on the caller's, now and then
};

// Runs work(0) ... work(count - 1) on at most `threads` threads, the caller's included.
void runInOrder(std::size_t count, unsigned threads, const PoolCalls& calls);

}  // namespace texbatch
