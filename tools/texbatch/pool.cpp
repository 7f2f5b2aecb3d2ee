#include "tools/texbatch/pool.h"

#include "platform/files.h"
#include "platform/stop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace texbatch {
namespace {

// How often the caller wakes to tick while it waits for the next outcome.
constexpr auto kTickPeriod = std::chrono::milliseconds(100);
// The workers wake the caller once this many jobs have ended (and at the last), not at every
// job: a batch of small files would otherwise spend its time switching threads. An outcome
// waits at most a tick before it is delivered.
constexpr std::size_t kWakeEvery = 32;

constexpr unsigned kThreadsPerCore = 4;

// What a job ended with. A job that ran out of memory has no outcome yet: words made on the
// thread where memory ran out could throw again, so the caller's thread makes them.
struct Ended {
  bool ended = false;
  bool noMemory = false;
  std::optional<Outcome> outcome;
};

// Any exception is the job's own failure, never the end of the process.
Ended attempt(const PoolCalls& calls, std::size_t index) {
  const auto failed = [&](const char* why) {
    return calls.failed ? calls.failed(index, why) : failure({}, why);
  };
  Ended ended{true, false, {}};
  try {
    ended.outcome = calls.work(index);
    return ended;
  } catch (const std::bad_alloc&) {
    ended.noMemory = true;
    return ended;
  } catch (const std::exception& error) {
    try {
      ended.outcome = failed(error.what());
    } catch (const std::bad_alloc&) {
      ended.noMemory = true;
    }
  } catch (...) {
    try {
      ended.outcome = failed("an unknown error");
    } catch (const std::bad_alloc&) {
      ended.noMemory = true;
    }
  }
  return ended;
}

// The failure of a job that ran out of memory, on the caller's thread; with no memory even for
// the words, a failure without them.
Outcome noMemoryOutcome(const PoolCalls& calls, std::size_t index) {
  try {
    return calls.failed ? calls.failed(index, "not enough memory")
                        : failure({}, "not enough memory");
  } catch (const std::bad_alloc&) {
    return Outcome{};
  }
}

// The caller's calls: a line that cannot be made for want of memory is left out, and the batch
// goes on (the report's count has the file already).
void deliverSafely(const PoolCalls& calls, Outcome& outcome) {
  if (!calls.deliver) return;
  try {
    calls.deliver(outcome);
  } catch (const std::bad_alloc&) {
  }
}

void tickSafely(const PoolCalls& calls, std::size_t done) {
  if (!calls.tick) return;
  try {
    calls.tick(done);
  } catch (const std::bad_alloc&) {
  }
}

// The memory of the jobs in flight, which a job waits for until its cost fits, or until no
// other job runs. The caller's thread may also have every job end and start none (alone), to
// run one of its own with all the memory there is.
struct Budget {
  uint64_t limit = 0;
  uint64_t used = 0;
  unsigned running = 0;
  bool alone = false;
  std::mutex mutex;
  std::condition_variable freed;

  void take(uint64_t cost) {
    std::unique_lock lock(mutex);
    freed.wait(lock,
               [&] { return !alone && (used == 0 || (cost <= limit && used <= limit - cost)); });
    used += cost;
    ++running;
  }
  void give(uint64_t cost) {
    {
      std::lock_guard lock(mutex);
      used -= cost;
      --running;
    }
    freed.notify_all();
  }
  void takeAlone() {
    std::unique_lock lock(mutex);
    alone = true;
    freed.wait(lock, [&] { return running == 0; });
  }
  void giveAlone() {
    {
      std::lock_guard lock(mutex);
      alone = false;
    }
    freed.notify_all();
  }
};

// A job that ran out of memory while others ran is tried once more alone, before it is called a
// failure: a batch of small files on many threads may lack memory only because of its width.
Outcome retriedAlone(const PoolCalls& calls, std::size_t index, Budget& memory) {
  memory.takeAlone();
  Ended again = attempt(calls, index);
  memory.giveAlone();
  return again.noMemory ? noMemoryOutcome(calls, index) : std::move(*again.outcome);
}

// One thread, the caller's: each job run and delivered in turn, until a stop.
void runOnCallersThread(std::size_t count, const PoolCalls& calls) {
  for (std::size_t i = 0; i < count && !platform::stopRequested(); ++i) {
    Ended one = attempt(calls, i);
    Outcome outcome = one.noMemory ? noMemoryOutcome(calls, i) : std::move(*one.outcome);
    deliverSafely(calls, outcome);
    tickSafely(calls, i + 1);
  }
  // Unlike a pool's threads this one lives on (in a watch): what its writes keep goes now.
  platform::endWrites();
}

}  // namespace

unsigned poolThreads(unsigned requested) {
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  const unsigned wanted = requested != 0 ? requested : cores;
  return std::min(
      {wanted, cores * kThreadsPerCore, static_cast<unsigned>(platform::kConcurrentWrites)});
}

void runInOrder(std::size_t count, unsigned threads, const PoolCalls& calls, uint64_t budget) {
  std::size_t workers = std::min<std::size_t>(std::max(threads, 1u), count);
  std::vector<Ended> done(count);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> ended{0};
  std::mutex mutex;
  std::condition_variable ready;
  Budget memory;
  memory.limit = budget;
  auto worker = [&] {
    platform::holdStopSignals();
    for (std::size_t i; !platform::stopRequested() && (i = next.fetch_add(1)) < count;) {
      const uint64_t cost = calls.cost ? calls.cost(i) : 0;
      memory.take(cost);
      Ended outcome = attempt(calls, i);
      memory.give(cost);
      {
        std::lock_guard lock(mutex);
        done[i] = std::move(outcome);
      }
      if (const std::size_t n = ended.fetch_add(1) + 1; n % kWakeEvery == 0 || n == count) {
        ready.notify_all();
      }
    }
  };
  std::vector<std::jthread> pool;
  if (workers > 1) {
    try {
      pool.reserve(workers);
      while (pool.size() < workers) pool.emplace_back(worker);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    workers = pool.size();
  }
  if (workers <= 1 && pool.empty()) return runOnCallersThread(count, calls);

  // After a stop no more work starts: the threads end with the jobs they hold, and the
  // outcomes still to come are not waited for, unless the caller asks for those begun.
  std::size_t i = 0;
  for (; i < count && !platform::stopRequested(); ++i) {
    std::unique_lock lock(mutex);
    while (!ready.wait_for(lock, kTickPeriod, [&] { return done[i].ended; })) {
      if (platform::stopRequested()) break;
      lock.unlock();
      tickSafely(calls, i);
      lock.lock();
    }
    if (!done[i].ended) break;
    Ended one = std::move(done[i]);
    done[i] = {};
    lock.unlock();
    Outcome outcome = one.noMemory ? retriedAlone(calls, i, memory) : std::move(*one.outcome);
    deliverSafely(calls, outcome);
    tickSafely(calls, i + 1);
  }
  platform::endWrites();
  if (i == count || !calls.finishBegun) return;
  pool.clear();  // each thread ends with the job it holds
  for (; i < count; ++i) {
    if (!done[i].ended) continue;
    Outcome outcome = done[i].noMemory ? noMemoryOutcome(calls, i) : std::move(*done[i].outcome);
    deliverSafely(calls, outcome);
  }
}

}  // namespace texbatch
