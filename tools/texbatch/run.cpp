#include "tools/texbatch/run.h"

#include <vector>

#include "platform/console.h"
#include "platform/stop.h"
#include "tools/texbatch/compare.h"
#include "tools/texbatch/cost.h"
#include "tools/texbatch/diff.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/edit.h"
#include "tools/texbatch/execute.h"
#include "tools/texbatch/gallery.h"
#include "tools/texbatch/history.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/plan.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/progress.h"
#include "tools/texbatch/report.h"
#include "tools/texbatch/thumbnail.h"
#include "tools/texbatch/watch.h"

namespace texbatch {

namespace {

// A drop's IMG files and the TGAs they export to, settled by trying each export in memory, many
// at once.
void settleDrops(std::vector<Plan>& plans, Options trial, const Options& options) {
  const std::vector<DroppedPair> pairs = droppedPairs(plans);
  trial.force = true;  // a TGA that differs holds an edit: converted, not refused
  std::vector<Outcome> tried;
  tried.reserve(pairs.size());
  runInOrder(
      pairs.size(), poolThreads(options.jobs),
      {.work = [&](std::size_t i) { return execute(*pairs[i].exported, trial); },
       .deliver = [&](Outcome& outcome) { tried.push_back(std::move(outcome)); },
       .failed = [&](std::size_t i,
                     const std::string& why) { return failure(pairs[i].exported->outcome, why); },
       .cost = [&](std::size_t i) { return pairs[i].exported->cost; }});
  // Stopped part of the way, the pairs not tried are left to the clash check.
  for (std::size_t i = 0; i < tried.size(); ++i) {
    settleDroppedPair(pairs[i], std::move(tried[i]), options.dryRun);
  }
}

}  // namespace

std::vector<Plan> planAll(const std::vector<Job>& jobs, const Options& options, Holding* holding) {
  std::vector<Plan> plans(jobs.size());
  Resolver resolver;
  runInOrder(jobs.size(), poolThreads(options.jobs),
             {.work =
                  [&](std::size_t i) {
                    plans[i] = planJob(jobs[i], options, &resolver, holding);
                    return Outcome{};
                  },
              .failed =
                  [&](std::size_t i, const std::string& why) {
                    plans[i].outcome = failure(plans[i].outcome, why);
                    plans[i].outcome.input = jobs[i].path;
                    plans[i].outcome.action = jobs[i].action;
                    plans[i].pending = false;
                    return Outcome{};
                  },
              .cost = {}});
  if (platform::stopRequested()) return plans;
  Options trial = options;
  trial.dryRun = true;
  if (options.command == Command::automatic) settleDrops(plans, trial, options);
  // Files that would write one output are converted in memory first, so that one that fails
  // on its own leaves the output to the others.
  refuseClashes(plans, [&](Plan& plan) {
    Outcome tried = execute(plan, trial);
    if (tried.result != Status::failed) return true;
    tried.dryRun = options.dryRun;
    plan.outcome = std::move(tried);
    plan.pending = false;
    return false;
  });
  return plans;
}

namespace {

// The small inputs' bytes a batch's planning keeps for their conversions at most: a batch of
// thousands of small files then opens each once.
constexpr uint64_t kKeptInputBytes = uint64_t{64} << 20;

}  // namespace

uint64_t planCost(const Plan& plan) {
  return plan.pending ? plan.cost : 0;
}

int runBatch(const Options& options) {
  if (options.command == Command::gallery) {
    return options.compare ? runCompareGallery(options) : runGallery(options);
  }
  if (options.command == Command::diff) return runDiff(options);
  if (options.command == Command::watch) return runWatch(options);
  if (options.command == Command::thumbnail) return runThumbnail(options);
  if (options.command == Command::history) return runHistory(options);
  if (options.command == Command::undo) return runUndo(options);
  if (options.command == Command::edit) return runEdit(options);
  std::string wrong;
  const std::unique_ptr<Keeper> keeper = keeperFor(options, wrong);
  if (!wrong.empty()) {
    writeLine(platform::Stream::error, "texbatch: " + wrong);
    return 2;
  }
  Holding holding(kKeptInputBytes);
  const std::vector<Plan> plans = planAll(discover(options), options, &holding);
  if (platform::stopRequested()) return 1;
  const unsigned threads = poolThreads(options.jobs);

  Reporter reporter{options.quiet, options.json, {}};
  Progress progress;
  progress.enabled = platform::errorIsTerminal();
  progress.total = plans.size();
  MadeFolders made(options);
  runInOrder(
      plans.size(), threads,
      {.work = [&](std::size_t i) { return execute(plans[i], options, &made, keeper.get()); },
       .deliver =
           [&](Outcome& outcome) {
             progress.clear();
             reporter.add(outcome);
           },
       .tick = [&](std::size_t done) { progress.update(done); },
       .failed = [&](std::size_t i,
                     const std::string& why) { return failure(plans[i].outcome, why); },
       .cost = [&](std::size_t i) { return planCost(plans[i]); }});
  progress.clear();
  finishKeeping(keeper.get());
  if (platform::stopRequested()) return 1;
  // New files reach the disk before they are counted: a power cut soon after empties none.
  const bool durable = madeDurable();
  reporter.finish(options.dryRun,
                  options.command == Command::info ? Count::reads : Count::conversions);
  return reporter.tally.failed == 0 && durable ? 0 : 1;
}

}  // namespace texbatch
