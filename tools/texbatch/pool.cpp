#include "tools/texbatch/pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace texbatch {
namespace {

// How often the caller wakes to tick while it waits for the next outcome.
constexpr auto kTickPeriod = std::chrono::milliseconds(100);

}  // namespace

void runInOrder(std::size_t count, unsigned threads, const PoolCalls& calls) {
  const std::size_t workers = std::min<std::size_t>(std::max(threads, 1u), count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      Outcome outcome = calls.work(i);
      calls.deliver(outcome);
      calls.tick(i + 1);
    }
    return;
  }

  std::vector<std::optional<Outcome>> done(count);
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable ready;
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      Outcome outcome = calls.work(i);
      {
        std::lock_guard lock(mutex);
        done[i] = std::move(outcome);
      }
      ready.notify_all();
    }
  };
  std::vector<std::jthread> pool;
  for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(worker);

  for (std::size_t i = 0; i < count; ++i) {
    std::unique_lock lock(mutex);
    while (!ready.wait_for(lock, kTickPeriod, [&] { return done[i].has_value(); })) {
      lock.unlock();
      calls.tick(i);
      lock.lock();
    }
    Outcome outcome = std::move(*done[i]);
    done[i].reset();
    lock.unlock();
    calls.deliver(outcome);
    calls.tick(i + 1);
  }
}

}  // namespace texbatch
