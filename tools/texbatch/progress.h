// The progress bar on standard error: only on a terminal, and only once a batch has run for
// about a second, so that quick runs and redirected output never see it.
#pragma once

#include <chrono>
#include <cstddef>

namespace texbatch {

struct Progress {
  bool enabled = false;
  std::size_t total = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool shown = false;

  // Draws the bar for `done` of `total` files, once the batch has run long enough.
  void update(std::size_t done);
  // Takes the bar off the line, before a report line is printed and at the end.
  void clear();
};

}  // namespace texbatch
