#include "tools/texbatch/run.h"

#include <thread>
#include <vector>

#include "platform/console.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/execute.h"
#include "tools/texbatch/gallery.h"
#include "tools/texbatch/plan.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/progress.h"
#include "tools/texbatch/report.h"

namespace texbatch {

int runBatch(const Options& options) {
  if (options.command == Command::gallery) return runGallery(options);
  const std::vector<Job> jobs = discover(options);
  const unsigned threads = options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();

  // Plans first, all of them, so that clashes between files are known before anything is written.
  std::vector<Plan> plans(jobs.size());
  runInOrder(jobs.size(), threads,
             {[&](std::size_t i) {
                plans[i] = planJob(jobs[i], options);
                return Outcome{};
              },
              [](Outcome&) {}, [](std::size_t) {}});
  refuseClashes(plans);

  Reporter reporter{options.quiet, options.json, {}};
  Progress progress;
  progress.enabled = platform::errorIsTerminal();
  progress.total = plans.size();
  runInOrder(plans.size(), threads,
             {[&](std::size_t i) { return execute(plans[i], options); },
              [&](Outcome& outcome) {
                progress.clear();
                reporter.add(outcome);
              },
              [&](std::size_t done) { progress.update(done); }});
  progress.clear();
  reporter.finish(options.dryRun, options.command == Command::info);
  return reporter.tally.failed == 0 ? 0 : 1;
}

}  // namespace texbatch
