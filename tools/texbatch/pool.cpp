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

// Any exception is the job's own failure, never the end of the process.
Outcome attempt(const PoolCalls& calls, std::size_t index) {
  const auto failed = [&](const std::string& why) {
    return calls.failed ? calls.failed(index, why) : failure({}, why);
  };
  try {
    return calls.work(index);
  } catch (const std::bad_alloc&) {
    return failed("not enough memory");
  } catch (const std::exception& error) {
    return failed(error.what());
  } catch (...) {
    return failed("an unknown error");
  }
}

// The memory of the jobs in flight, which a job waits for until its cost fits, or until no
// other job runs.
struct Budget {
  uint64_t limit = 0;
  uint64_t used = 0;
  std::mutex mutex;
  std::condition_variable freed;

  void take(uint64_t cost) {
    std::unique_lock lock(mutex);
    freed.wait(lock, [&] { return used == 0 || (cost <= limit && used <= limit - cost); });
    used += cost;
  }
  void give(uint64_t cost) {
    {
      std::lock_guard lock(mutex);
      used -= cost;
    }
    freed.notify_all();
  }
};

}  // namespace

unsigned poolThreads(unsigned requested) {
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  const unsigned wanted = requested != 0 ? requested : cores;
  return std::min(
      {wanted, cores * kThreadsPerCore, static_cast<unsigned>(platform::kConcurrentWrites)});
}

void runInOrder(std::size_t count, unsigned threads, const PoolCalls& calls, uint64_t budget) {
  std::size_t workers = std::min<std::size_t>(std::max(threads, 1u), count);
  std::vector<std::optional<Outcome>> done(count);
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
      Outcome outcome = attempt(calls, i);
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
  if (workers <= 1 && pool.empty()) {
    for (std::size_t i = 0; i < count && !platform::stopRequested(); ++i) {
      Outcome outcome = attempt(calls, i);
      calls.deliver(outcome);
      calls.tick(i + 1);
    }
    // Unlike a pool's threads this one lives on (in a watch): what its writes keep goes now.
    platform::endWrites();
    return;
  }

  // After a stop no more work starts: the threads end with the jobs they hold, and the
  // outcomes still to come are not waited for, unless the caller asks for those begun.
  std::size_t i = 0;
  for (; i < count && !platform::stopRequested(); ++i) {
    std::unique_lock lock(mutex);
    while (!ready.wait_for(lock, kTickPeriod, [&] { return done[i].has_value(); })) {
      if (platform::stopRequested()) break;
      lock.unlock();
      calls.tick(i);
      lock.lock();
    }
    if (!done[i]) break;
    Outcome outcome = std::move(*done[i]);
    done[i].reset();
    lock.unlock();
    calls.deliver(outcome);
    calls.tick(i + 1);
  }
  if (i == count || !calls.finishBegun) return;
  pool.clear();  // each thread ends with the job it holds
  for (; i < count; ++i) {
    if (done[i]) calls.deliver(*done[i]);
  }
}

}  // namespace texbatch
