#include "tools/texbatch/plan.h"

#include <algorithm>
#include <array>
#include <map>
#include <new>
#include <optional>
#include <span>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/pathnames.h"
#include "texture/describe.h"
#include "texture/names.h"
#include "texture/plan.h"
#include "texture/words.h"
#include "tools/texbatch/cost.h"
#include "tools/texbatch/paths.h"

namespace texbatch {
namespace {

bool planExport(Plan& plan, const texture::Head& head, const Options& options) {
  const texture::ExportPlan planned =
      texture::planExport(plan.outcome.input, head, plan.folder, options.platform,
                          options.keepExtension, options.format);
  if (planned.problem.failed()) {
    plan.outcome = failure(plan.outcome, texture::problemText(planned.problem));
    return false;
  }
  plan.variant = planned.variant;
  plan.outcome.variant = plan.variant;
  plan.outcome.output = planned.output;
  // A TGA of this texture under the other naming, left in the folder by an earlier export.
  const std::string name = toUtf8(toPath(plan.outcome.input).filename());
  for (const std::string& other :
       texture::otherExportNames(name, options.keepExtension, options.format)) {
    const std::string found = toUtf8(toPath(plan.folder) / toPath(other));
    if (platform::kindOf(found) != platform::PathKind::none) {
      plan.outcome = failure(plan.outcome, texture::otherNamingText(found, options.keepExtension));
      return false;
    }
  }
  return true;
}

// The library's import plan taken into the job's: its failure, or its platform and form.
bool takeImportPlan(Plan& plan, const texture::ImportPlan& planned) {
  if (planned.problem.failed()) {
    plan.outcome = failure(plan.outcome, texture::problemText(planned.problem));
    return false;
  }
  plan.variant = planned.variant;
  plan.outcome.variant = plan.variant;
  plan.paletted = planned.paletted;
  plan.outcome.paletted = plan.paletted;
  return true;
}

// An edit's import over the game file its TGA was exported from: that file's platform and
// palette, whatever the TGA's name says.
bool planTargeted(Plan& plan, const Options& options, const std::string& target) {
  platform::InputFile file;
  texture::Head head{};
  platform::FileError opened = platform::openInput(target, file);
  if (!opened.failed()) opened = platform::readHead(file, head);
  const texture::Description game = texture::describe(head, target);
  if (opened.failed() || !game.variant) {
    plan.outcome =
        failure(plan.outcome,
                target +
                    (opened.failed() ? " cannot be read: " + texture::faultText(opened)
                                     : std::string(": ") + std::string(texture::kNoSignatureText)) +
                    "; nothing to import it over");
    return false;
  }
  const std::filesystem::path folder = toPath(target).parent_path();
  plan.folder = folder.empty() ? std::string(".") : toUtf8(folder);
  const bool pc = *game.variant == texture::Variant::pc;
  const texture::PlatformChoice platform =
      options.platform != texture::PlatformChoice::automatic
          ? options.platform
          : (pc ? texture::PlatformChoice::pc : texture::PlatformChoice::xbox);
  const texture::ImportPlan planned = texture::planImport(
      plan.outcome.input, plan.folder,
      {platform, game.paletteCount != 0 ? texture::PaletteChoice::yes : texture::PaletteChoice::no,
       true});
  if (!takeImportPlan(plan, planned)) return false;
  plan.outcome.output = target;
  plan.original = target;
  plan.originalVariant = *game.variant;
  return true;
}

bool planImport(Plan& plan, const Options& options, const std::string& target,
                texture::FolderNames* names) {
  if (!target.empty()) return planTargeted(plan, options, target);
  const texture::ImportPlan planned = texture::planImport(
      plan.outcome.input, plan.folder,
      {options.platform,
       options.paletteFrom == PaletteFrom::none ? options.paletted : PaletteChoice::yes,
       !options.outputDir.empty(), names});
  if (!takeImportPlan(plan, planned)) return false;
  plan.outcome.output = planned.output;
  plan.original = planned.original;
  plan.originalVariant = planned.originalVariant;
  return true;
}

// The form in which two paths that name one file are equal, case folded where the system folds
// it (Sky.img.tga and SKY.IMG.tga are one file on Windows).
std::string canonical(Resolver& resolver, const std::string& path) {
  return platform::foldCase(resolved(resolver, path));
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

// What the planning reads of an input: its head, its size when it is a regular file, and its
// bytes when the head read a small file whole.
struct InputHead {
  texture::Head header{};
  bool sized = false;  // a stream's size is not known before it is read
  uint64_t size = 0;
  std::span<const uint8_t> whole;
};

// The plan's start from the job: false when the job is decided already (a path that names
// nothing, a file met before).
bool startPlan(const Job& job, const Options& options, Plan& plan) {
  plan.outcome.input = job.path;
  plan.outcome.action = job.action;
  plan.outcome.dryRun = options.dryRun;
  plan.folder = job.folder;
  plan.inputKey = job.key;
  if (!job.problem.empty()) {
    plan.outcome = failure(plan.outcome, job.problem);
    return false;
  }
  if (!job.sameAs.empty()) {
    plan.outcome.result = Status::skipped;
    plan.outcome.message = texture::sameFileText(job.sameAs);
    return false;
  }
  return true;
}

// The input's head; false with the plan failed when it cannot be opened. file keeps the bytes
// a small file was read whole into, which head.whole points at.
bool readInputHead(const std::string& path, Plan& plan, platform::InputFile& file,
                   InputHead& head) {
  platform::FileError opened = platform::openInput(path, file);
  if (!opened.failed()) opened = platform::readHead(file, head.header);
  if (opened.failed()) {
    plan.outcome = failure(plan.outcome, "cannot open it: " + texture::faultText(opened));
    plan.outcome.fileError = opened;
    return false;
  }
  if (file.regular) closeInput(file);
  head.sized = file.regular;
  head.size = file.size;
  if (platform::readWhole(file)) head.whole = file.consumed;
  return true;
}

// The bare form's action, by what the file is: an IMG file by its signature or name, a TGA by
// its name; false with the file skipped when it is neither.
bool chooseAction(Plan& plan, const InputHead& head) {
  Action& action = plan.outcome.action;
  if (action != Action::none) return true;
  if (texture::signatureOf(head.header) || texture::isImgName(plan.outcome.input)) {
    action = Action::exportImg;
  } else if (texture::isPictureName(plan.outcome.input)) {
    action = Action::importPicture;
  } else {
    plan.outcome.result = Status::skipped;
    plan.outcome.message = "skipped: neither an IMG file nor a .tga or .png file";
    return false;
  }
  return true;
}

// Where the output really goes, for the clash check; inside -o DIR nothing is written outside
// it through a link, while beside the inputs links are followed, as texout and texin follow
// them. false with the plan failed when the output leads outside.
bool placeOutput(Plan& plan, const Options& options, Resolver* resolver) {
  Resolver own;
  Resolver& shared = resolver ? *resolver : own;
  const std::string real = resolvedOutput(shared, plan.outcome.output, plan.outputExists);
  if (resolver != nullptr) plan.outputKey = platform::foldCase(real);
  if (options.outputDir.empty()) return true;
  const std::string outside = outsideThroughLink(real, options.outputDir, shared);
  if (outside.empty()) return true;
  plan.outcome = failure(plan.outcome, "its output " + plan.outcome.output + " leads to " +
                                           outside + " through a link, outside " +
                                           options.outputDir + "; nothing was written");
  return false;
}

Plan planJob(const Job& job, const Options& options, Resolver* resolver, Holding* holding) {
  Plan plan;
  if (!startPlan(job, options, plan)) return plan;
  platform::InputFile file;
  InputHead head;
  if (!readInputHead(job.path, plan, file, head)) return plan;
  if (!file.regular) {
    plan.stream = std::make_shared<platform::InputFile>();
    platform::passInput(file, *plan.stream);
  }
  if (!chooseAction(plan, head)) return plan;
  const Action action = plan.outcome.action;
  if (action == Action::info) {
    plan.pending = true;
    plan.cost = memoryCost(action, head.header, head.sized, head.size, false, false);
    return plan;
  }
  // A file too short for the header it needs says so, whatever its header's bytes would mean.
  const bool exporting = action == Action::exportImg;
  const texture::InputKind kind = exporting                      ? texture::InputKind::img
                                  : texture::isPngName(job.path) ? texture::InputKind::png
                                                                 : texture::InputKind::tga;
  if (head.sized && head.size < texture::headerBytes(kind)) {
    plan.outcome = failure(plan.outcome, texture::problemText(texture::tooShort(head.size, kind)));
    return plan;
  }
  if (!(exporting ? planExport(plan, head.header, options)
                  : planImport(plan, options, job.target,
                               resolver != nullptr ? &resolver->names : nullptr)) ||
      !placeOutput(plan, options, resolver)) {
    return plan;
  }
  plan.pending = true;
  plan.cost = memoryCost(action, head.header, head.sized, head.size, plan.paletted,
                         options.quantize, options.format);
  keep(plan, head.whole, holding);
  return plan;
}

std::vector<DroppedPair> droppedPairs(std::vector<Plan>& plans) {
  std::map<std::string, Plan*> tgas;
  for (Plan& plan : plans) {
    if (plan.pending && plan.outcome.action == Action::importPicture && !plan.inputKey.empty()) {
      tgas.emplace(plan.inputKey, &plan);
    }
  }
  std::vector<DroppedPair> pairs;
  for (Plan& plan : plans) {
    if (!plan.pending || plan.outcome.action != Action::exportImg || plan.outputKey.empty()) {
      continue;
    }
    if (const auto tga = tgas.find(plan.outputKey); tga != tgas.end()) {
      pairs.push_back({&plan, tga->second});
    }
  }
  return pairs;
}

void settleDroppedPair(const DroppedPair& pair, Outcome tried, bool dryRun) {
  Plan& exported = *pair.exported;
  Plan& tga = *pair.tga;
  if (tried.result == Status::unchanged) {
    tried.dryRun = dryRun;
    exported.outcome = std::move(tried);
    exported.pending = false;
    tga.outcome.result = Status::skipped;
    tga.outcome.message =
        "skipped: exported from " + exported.outcome.input + " and not edited since";
    tga.pending = false;
  } else if (tried.result == Status::converted) {
    exported.outcome.result = Status::skipped;
    exported.outcome.message =
        "skipped: its export " + tga.outcome.input + " holds an edit, which is imported instead";
    exported.pending = false;
  }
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
      // -k names each TGA after its input's whole name: no help for one name in two folders.
      if (plan->outcome.action == Action::exportImg && first->outcome.action == Action::exportImg &&
          texture::lowerAscii(platform::fileNameOf(plan->outcome.input)) !=
              texture::lowerAscii(platform::fileNameOf(first->outcome.input)))
        message += "; use -k to keep the platform in each TGA's name";
      plan->outcome = failure(plan->outcome, message);
      plan->pending = false;
    }
  }
}

}  // namespace texbatch
