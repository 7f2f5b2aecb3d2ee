// Runs the jobs of a batch on several threads and hands their outcomes back in the order of the
// jobs, so that a report reads the same for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/texbatch/outcome.h"

namespace texbatch {

struct PoolCalls {
  std::function<Outcome(std::size_t index)> work;     // on any thread
  std::function<void(Outcome& outcome)> deliver{};    // on the caller's, in order; empty: none
  std::function<void(std::size_t delivered)> tick{};  // on the caller's, now and then; empty: none
  // The outcome of a job whose work threw, with why in words.
  std::function<Outcome(std::size_t index, const std::string& why)> failed;
  // The memory a job takes at most while it runs, in bytes; empty when none is worth counting.
  std::function<uint64_t(std::size_t index)> cost;
  // After a stop no job starts. Without this the outcomes still to come are not waited for (the
  // batch ends by the signal); with it, those of the jobs begun are, and are delivered in order
  // (a watch, whose import under way lands and is reported).
  bool finishBegun = false;
};

// The memory the jobs in flight may take together. A job that needs more runs alone.
inline constexpr uint64_t kMemoryBudget = uint64_t{2} << 30;

// The threads for -j N (0: one per core): at most four per core, and no more than the writes
// whose temporary files a fatal signal still removes.
unsigned poolThreads(unsigned requested);

// Runs work(0) ... work(count - 1) on at most `threads` threads, the caller's included, and
// while their costs together stay within the budget. A thread the system refuses leaves its
// jobs to the others, or to the caller's thread alone.
void runInOrder(std::size_t count, unsigned threads, const PoolCalls& calls,
                uint64_t budget = kMemoryBudget);

}  // namespace texbatch
