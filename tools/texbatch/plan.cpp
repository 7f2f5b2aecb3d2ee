#include "tools/texbatch/plan.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <system_error>

#include "platform/files.h"
#include "platform/folders.h"
#include "texture/names.h"
#include "texture/plan.h"
#include "texture/words.h"
#include "tools/texbatch/cost.h"
#include "tools/texbatch/paths.h"

namespace texbatch {
namespace {

namespace fs = std::filesystem;

bool planExport(Plan& plan, const texture::Head& head, const Options& options) {
  const texture::ExportPlan planned = texture::planExport(plan.outcome.input, head, plan.folder,
                                                          options.platform, options.keepExtension);
  if (planned.problem.failed()) {
    plan.outcome = failure(plan.outcome, texture::problemText(planned.problem));
    return false;
  }
  plan.variant = planned.variant;
  plan.outcome.variant = plan.variant;
  plan.outcome.output = planned.output;
  // A TGA of this texture under the other naming, left in the folder by an earlier export.
  const std::string name = toUtf8(toPath(plan.outcome.input).filename());
  for (const std::string& other : texture::otherExportNames(name, options.keepExtension)) {
    const std::string found = toUtf8(toPath(plan.folder) / toPath(other));
    if (platform::kindOf(found) != platform::PathKind::none) {
      plan.outcome = failure(plan.outcome, texture::otherNamingText(found, options.keepExtension));
      return false;
    }
  }
  return true;
}

bool planImport(Plan& plan, const Options& options, texture::FolderNames* names) {
  const texture::ImportPlan planned = texture::planImport(
      plan.outcome.input, plan.folder,
      {options.platform, options.paletteFrom.empty() ? options.paletted : PaletteChoice::yes,
       !options.outputDir.empty(), names});
  if (planned.problem.failed()) {
    plan.outcome = failure(plan.outcome, texture::problemText(planned.problem));
    return false;
  }
  plan.variant = planned.variant;
  plan.outcome.variant = plan.variant;
  plan.paletted = planned.paletted;
  plan.outcome.paletted = plan.paletted;
  plan.outcome.output = planned.output;
  plan.original = planned.original;
  plan.originalVariant = planned.originalVariant;
  return true;
}

// The form in which two paths that name one file are equal, case folded where the system folds
// it (Sky.img.tga and SKY.IMG.tga are one file on Windows).
std::string canonical(Resolver& resolver, const std::string& path) {
  return platform::foldCase(toUtf8(resolved(resolver, toPath(path))));
}

// Keeps a small input's bytes in the plan while the batch's block has room for them.
void keep(Plan& plan, std::span<const uint8_t> bytes, Holding* holding) {
  if (holding == nullptr || bytes.empty()) return;
  uint64_t at = holding->used.load();
  do {
    if (holding->capacity - at < bytes.size()) return;
  } while (!holding->used.compare_exchange_weak(at, at + bytes.size()));
  // Taken when first needed; its pages only as they are filled. Without the memory for it no
  // input is kept, and each conversion opens its file again.
  std::call_once(holding->made, [&] {
    try {
      holding->block =
          std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(holding->capacity));
    } catch (const std::bad_alloc&) {
      holding->used = holding->capacity;
    }
  });
  if (holding->block == nullptr) return;
  uint8_t* const into = holding->block.get() + at;
  std::copy(bytes.begin(), bytes.end(), into);
  plan.held = {into, bytes.size()};
}

}  // namespace

Plan planJob(const Job& job, const Options& options, Resolver* resolver, Holding* holding) {
  Plan plan;
  plan.outcome.input = job.path;
  plan.outcome.action = job.action;
  plan.outcome.dryRun = options.dryRun;
  plan.folder = job.folder;
  plan.inputKey = job.key;
  if (!job.problem.empty()) {
    plan.outcome = failure(plan.outcome, job.problem);
    return plan;
  }
  if (!job.sameAs.empty()) {
    plan.outcome.result = Result::skipped;
    plan.outcome.message = texture::sameFileText(job.sameAs);
    return plan;
  }

  platform::InputFile file;
  texture::Head header{};
  platform::FileError opened = platform::openInput(job.path, file);
  if (!opened.failed()) opened = platform::readHead(file, header);
  if (opened.failed()) {
    plan.outcome = failure(plan.outcome, "cannot open it: " + texture::faultText(opened));
    plan.outcome.fileError = opened;
    return plan;
  }
  closeInput(file);
  const bool sized = file.regular;  // a stream's size is not known before it is read
  const uint64_t size = file.size;
  const std::span<const uint8_t> whole = platform::readWhole(file)
                                             ? std::span<const uint8_t>(file.consumed)
                                             : std::span<const uint8_t>();

  Action& action = plan.outcome.action;
  if (action == Action::none) {
    if (texture::signatureOf(header) || texture::isImgName(job.path)) {
      action = Action::exportImg;
    } else if (texture::isTgaName(job.path)) {
      action = Action::importTga;
    } else {
      plan.outcome.result = Result::skipped;
      plan.outcome.message = "skipped: neither an IMG file nor a .tga file";
      return plan;
    }
  }
  if (action == Action::info) {
    plan.pending = true;
    plan.cost = memoryCost(action, header, sized, size, false, false);
    return plan;
  }
  // A file too short for the header it needs says so, whatever its header's bytes would mean.
  const bool exporting = action == Action::exportImg;
  const texture::InputKind kind = exporting ? texture::InputKind::img : texture::InputKind::tga;
  if (sized && size < texture::headerBytes(kind)) {
    plan.outcome = failure(plan.outcome, texture::problemText(texture::tooShort(size, kind)));
    return plan;
  }
  if (!(action == Action::exportImg
            ? planExport(plan, header, options)
            : planImport(plan, options, resolver != nullptr ? &resolver->names : nullptr))) {
    return plan;
  }
  // Inside -o DIR nothing is written outside it through a link; beside the inputs links are
  // followed, as texout and texin follow them.
  Resolver own;
  Resolver& shared = resolver ? *resolver : own;
  const std::filesystem::path real =
      resolvedOutput(shared, toPath(plan.outcome.output), plan.outputExists);
  if (resolver != nullptr) plan.outputKey = platform::foldCase(toUtf8(real));
  if (!options.outputDir.empty()) {
    if (const std::string outside = outsideThroughLink(real, options.outputDir, shared);
        !outside.empty()) {
      plan.outcome = failure(plan.outcome, "its output " + plan.outcome.output + " leads to " +
                                               outside + " through a link, outside " +
                                               options.outputDir + "; nothing was written");
      return plan;
    }
  }
  plan.pending = true;
  plan.cost = memoryCost(action, header, sized, size, plan.paletted, options.quantize);
  keep(plan, whole, holding);
  return plan;
}

void refuseClashes(std::vector<Plan>& plans, const std::function<bool(Plan&)>& passes) {
  if (plans.size() < 2) return;
  Resolver resolver;
  std::map<std::string, std::string> inputs;
  for (const Plan& plan : plans) {
    inputs.emplace(plan.inputKey.empty() ? canonical(resolver, plan.outcome.input) : plan.inputKey,
                   plan.outcome.input);
  }
  std::map<std::string, std::vector<Plan*>> byOutput;
  for (Plan& plan : plans) {
    if (!plan.pending || plan.outcome.output.empty()) continue;
    const std::string key =
        plan.outputKey.empty() ? canonical(resolver, plan.outcome.output) : plan.outputKey;
    if (const auto input = inputs.find(key); input != inputs.end()) {
      plan.outcome = failure(plan.outcome, "its output " + plan.outcome.output + " is " +
                                               input->second + ", an input of this run");
      plan.pending = false;
    } else {
      byOutput[key].push_back(&plan);
    }
  }
  for (auto& [key, claims] : byOutput) {
    if (claims.size() < 2) continue;
    // A file that fails its own checks claims nothing; the first of the others keeps the output.
    const Plan* first = nullptr;
    for (Plan* plan : claims) {
      if (passes && !passes(*plan)) continue;
      if (first == nullptr) {
        first = plan;
        continue;
      }
      std::string message =
          "its output " + plan->outcome.output + " is also the output of " + first->outcome.input;
      if (plan->outcome.action == Action::exportImg && first->outcome.action == Action::exportImg)
        message += "; use -k to keep the platform in each TGA's name";
      plan->outcome = failure(plan->outcome, message);
      plan->pending = false;
    }
  }
}

}  // namespace texbatch
